// A console shared by the tests of a suite: one folder and one process,
// started from the suite's SetUpTestSuite and ended after its last test.
#ifndef TESSARIN_TESTS_SHARED_CONSOLE_H_
#define TESSARIN_TESTS_SHARED_CONSOLE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/console_process.h"

namespace tessarin::testing {

class SharedConsoleTest : public ::testing::Test {
 protected:
  // Makes a new folder, lets `prepare` fill it, and starts `binary` there
  // with `extra_env`; a fatal failure when it does not come to listen.
  static void start_console(
      const std::function<void(const std::filesystem::path&)>& prepare,
      const std::vector<std::string>& extra_env = {},
      const char* binary = TESSARIN_BINARY);
  // Ends the console and removes its folder.
  static void TearDownTestSuite();

  static const std::filesystem::path& dir() { return dir_->path(); }
  static ConsoleProcess& console() { return *console_; }

 private:
  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<ConsoleProcess> console_;
};

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_SHARED_CONSOLE_H_
