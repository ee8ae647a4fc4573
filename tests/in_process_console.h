// The console's HTTP layer and handlers served from inside the test process
// on a free loopback port, with the settings a test chooses: what the real
// program serves, minus its start-up, fixed port, signals, browser and
// process exit, so that such tests run side by side.
#ifndef TESSARIN_TESTS_IN_PROCESS_CONSOLE_H_
#define TESSARIN_TESTS_IN_PROCESS_CONSOLE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/http/connection.h"
#include "server/settings.h"
#include "tests/console_process.h"

namespace tessarin::testing {

class InProcessConsole {
 public:
  // Serves the endpoint table with `settings`, whose request log and failure
  // lines are replaced by files that log() and output() read back, on a
  // free port of 127.0.0.1. Throws when it cannot listen.
  explicit InProcessConsole(Settings settings);
  // Stops accepting and waits for the accept loop; answers must be complete.
  ~InProcessConsole();
  InProcessConsole(const InProcessConsole&) = delete;
  InProcessConsole& operator=(const InProcessConsole&) = delete;

  int port() const { return port_; }
  // Everything the console has logged so far: one line per answer and the
  // reports of failed requests (standard error, in the real program).
  std::string log() const;
  // The prefix client's failure lines so far (standard output).
  std::string output() const;

 private:
  Settings settings_;
  ConsoleServer server_;
  int port_ = -1;
  std::thread listener_;
};

// A console shared by the tests of a suite, over a folder of its own that
// `prepare` fills; started from the suite's SetUpTestSuite.
class InProcessConsoleTest : public ::testing::Test {
 protected:
  // `adjust` may change the settings (the directory file is dir()/asn.db).
  static void start_console(
      const std::function<void(const std::filesystem::path&)>& prepare,
      const std::function<void(Settings&)>& adjust = nullptr);
  static void TearDownTestSuite();

  static const std::filesystem::path& dir() { return dir_->path(); }
  static InProcessConsole& console() { return *console_; }
  static int port() { return console_->port(); }

 private:
  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<InProcessConsole> console_;
};

// The threads of this process now: an answer's threads that outlive it
// show here.
size_t thread_count();

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_IN_PROCESS_CONSOLE_H_
