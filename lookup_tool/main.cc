// tessarin-lookup: looks up addresses and prefixes, one a line, in the
// routes of the console's directory and writes the console's address
// export for them. See help_text() for what it does.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "lookup_tool/command_line.h"
#include "lookup_tool/directory_file.h"
#include "lookup_tool/exchange_table.h"
#include "lookup_tool/input_chunks.h"
#include "lookup_tool/lookup_run.h"
#include "lookup_tool/origin_tails.h"
#include "lookup_tool/output.h"
#include "lookup_tool/route_table.h"
#include "lookups/address_records.h"

namespace {

namespace tool = tessarin::lookup_tool;

constexpr int kNotATerm = 1;
constexpr int kCannotRun = 2;

// The threads that read the routes and answer the lines: the processor's,
// up to a few, past which the file's reads gain nothing.
size_t thread_count() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

int run(int argc, char** argv) {
  tool::CommandLine line;
  try {
    line = tool::parse_command_line(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
  } catch (const tool::UsageError& error) {
    std::fprintf(stderr, "tessarin-lookup: %s\nTry 'tessarin-lookup --help'.\n",
                 error.what());
    return kCannotRun;
  }
  if (line.help || line.version) {
    const std::string text =
        line.help ? tool::help_text() : tool::version_text();
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kCannotRun;
  }

  // SQLite counts every allocation under one process-wide lock, which the
  // threads that read the directory at once would queue for at each page.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // A reader that goes away is an EPIPE from write, answered by ending.
  std::signal(SIGPIPE, SIG_IGN);
  tool::Output output(STDOUT_FILENO);
  try {
    // A connection for each thread that reads the routes, and one more for
    // the origins' rows, which a large input has read while the routes load.
    const size_t threads = thread_count();
    std::vector<tessarin::Connection> connections =
        tool::open_directory_file(line.db, threads + 1);
    std::vector<sqlite3*> loading;
    for (size_t at = 0; at < threads; ++at) {
      loading.push_back(connections[at].get());
    }
    std::optional<tool::OriginTails> tails;
    std::optional<tool::ExchangeTable> exchanges;
    std::exception_ptr tails_failure;
    std::jthread origins([&] {
      try {
        exchanges.emplace(connections.back().get());
        tails.emplace(connections.back().get());
        if (tool::regular_input_bytes(line.files) >=
            tool::OriginTails::kInputBytesToReadAll) {
          tails->read_all();
        }
      } catch (...) {
        tails_failure = std::current_exception();
      }
    });
    const tool::RouteTable routes(loading, tool::most_rows(line.db));
    origins.join();
    connections.erase(connections.begin(), connections.end() - 1);
    if (routes.route_count() == 0) {
      throw tool::DirectoryUnusable(
          "its routes table is empty; build it with the routing sources: "
          "tessarin-directory --download");
    }
    if (tails_failure) std::rethrow_exception(tails_failure);
    tessarin::append_address_header(output.text(), tails->columns());
    output.flush();
    tool::InputChunks input(line.files);
    tool::LookupRun lookups(routes, *exchanges, *tails, input);
    return lookups.answer_all(threads);
  } catch (const tool::ReaderGone&) {
    return 0;
  } catch (const tool::DirectoryUnusable& error) {
    std::fprintf(stderr, "tessarin-lookup: %s: %s\n", line.db.c_str(),
                 error.what());
  } catch (const tessarin::Failure& error) {
    // The records written before the failure are as true as ever.
    std::fprintf(stderr, "tessarin-lookup: %s: %s (%s)\n", line.db.c_str(),
                 error.what(), error.operation().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessarin-lookup: %s\n", error.what());
  }
  return kCannotRun;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
