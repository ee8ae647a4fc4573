// tessarin-directory: builds the console's asn.db from the public
// registries' files. See help_text() for what it does.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "directory_builder/build.h"
#include "directory_builder/command_line.h"
#include "directory_builder/download_build.h"

namespace {

using tessarin::directory_builder::BuildHooks;

volatile std::sig_atomic_t stop_signal = 0;

void request_stop(int signal) { stop_signal = signal; }

// An interrupt only asks the build to stop, so that it can remove its
// unfinished file on the way out instead of dying with it half written.
// Without SA_RESTART, the interrupt also ends a read waiting on a stalled
// pipe, which then fails.
void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

// Rewrites one line of standard error in place; an empty text wipes it.
void show_progress(const std::string& text) {
  static size_t shown = 0;
  std::string line = "\r" + text;
  if (text.size() < shown) line.append(shown - text.size(), ' ');
  if (text.empty()) line += '\r';
  shown = text.size();
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void warn(const std::string& text) {
  std::fprintf(stderr, "tessarin-directory: warning: %s\n", text.c_str());
  std::fflush(stderr);
}

int run(int argc, char** argv) {
  namespace builder = tessarin::directory_builder;
  builder::CommandLine line;
  try {
    line = builder::parse_command_line(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
  } catch (const builder::UsageError& error) {
    std::fprintf(stderr,
                 "tessarin-directory: %s\nTry 'tessarin-directory --help'.\n",
                 error.what());
    return 2;
  }
  if (line.help) {
    std::fputs(builder::help_text().c_str(), stdout);
    return 0;
  }

  catch_stop_signals();
  BuildHooks hooks;
  hooks.should_stop = [] { return stop_signal != 0; };
  const bool terminal = isatty(STDERR_FILENO);
  if (terminal && !line.quiet) hooks.progress = show_progress;
  try {
    if (line.download) {
      builder::DownloadOptions& options = line.download_options;
      options.style = line.quiet ? builder::ProgressStyle::kQuiet
                      : terminal ? builder::ProgressStyle::kLive
                                 : builder::ProgressStyle::kPlain;
      if (const char* key = std::getenv("PEERINGDB_API_KEY")) {
        options.api_key = key;
      }
      const builder::DownloadReport report =
          builder::download_and_build(options, hooks, warn);
      std::fputs(builder::download_summary(report).c_str(), stdout);
      return 0;
    }
    const builder::BuildReport report =
        builder::build_directory(line.out, line.sources, hooks);
    std::puts(builder::summary_line(report).c_str());
    return 0;
  } catch (const std::exception& error) {
    if (hooks.progress) show_progress("");
    // Whatever failed after a stop request failed because of it (a read
    // cut short, for one), not because of the source.
    if (stop_signal != 0) {
      std::fprintf(stderr,
                   "tessarin-directory: interrupted; %s left as it was\n",
                   line.out.c_str());
      return 128 + stop_signal;
    }
    std::fprintf(stderr, "tessarin-directory: %s; %s left as it was\n",
                 error.what(), line.out.c_str());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
