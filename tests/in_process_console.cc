/*
 * Runs the console's server on a thread of the test process and keeps its two logs in temporary
 * files that tests can read while it serves. The constructor opens the files, configures and binds
 * the server, and only then starts the accept thread; the destructor undoes this in reverse. The
 * suite fixture holds one such console and its folder in static members.
 */
#include "tests/in_process_console.h"

#include <stdexcept>
#include <utility>

#include "server/endpoints.h"
#include "server/http/http_layer.h"

namespace tessarin::testing {
namespace {

// What a stream written so far holds, read through a second handle.
std::string contents(std::FILE* stream) {
  // Pushes out what is still in the stream's own buffer, which the second handle could not see.
  std::fflush(stream);
  std::string text;
  char buffer[4096];
  // Opening through /proc gives a separate file position, so reading from the start does not move
  // the place where the server writes next. It also works for a tmpfile(), which has no name left
  // to open.
  std::FILE* copy = std::fopen(
      ("/proc/self/fd/" + std::to_string(fileno(stream))).c_str(), "rb");
  if (copy == nullptr) return text;
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, copy)) > 0) {
    text.append(buffer, n);
  }
  std::fclose(copy);
  return text;
}

}  // namespace

InProcessConsole::InProcessConsole(Settings settings)
    : settings_(std::move(settings)) {
  settings_.request_log = std::tmpfile();
  settings_.failure_lines = std::tmpfile();
  if (settings_.request_log == nullptr || settings_.failure_lines == nullptr) {
    throw std::runtime_error("cannot create the console's log files");
  }
  configure_server(server_, endpoint_table(), settings_);
  // Binding before the thread starts means port_ is final, and a failure can be thrown, before
  // anyone uses the console.
  port_ = bind_listener(server_, "127.0.0.1", 0);
  if (port_ < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  listener_ = std::thread([this] { server_.listen_after_bind(); });
}

InProcessConsole::~InProcessConsole() {
  // The accept loop must have ended before join() can return, and the log files are closed only
  // after that.
  server_.stop();
  listener_.join();
  std::fclose(settings_.request_log);
  std::fclose(settings_.failure_lines);
}

std::string InProcessConsole::log() const {
  return contents(settings_.request_log);
}

std::string InProcessConsole::output() const {
  return contents(settings_.failure_lines);
}

std::unique_ptr<TempDir> InProcessConsoleTest::dir_;
std::unique_ptr<InProcessConsole> InProcessConsoleTest::console_;

void InProcessConsoleTest::start_console(
    const std::function<void(const std::filesystem::path&)>& prepare,
    const std::function<void(Settings&)>& adjust) {
  dir_ = std::make_unique<TempDir>();
  if (prepare) prepare(dir_->path());
  Settings settings;
  settings.db_file = (dir_->path() / "asn.db").string();
  // Runs after db_file is set, so a test can replace that path as well.
  if (adjust) adjust(settings);
  console_ = std::make_unique<InProcessConsole>(std::move(settings));
}

void InProcessConsoleTest::TearDownTestSuite() {
  // The console goes first, so that its folder is not removed while it still serves from it.
  console_.reset();
  dir_.reset();
}

size_t thread_count() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

}  // namespace tessarin::testing
