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

  // The SQL of an `asn` table of `rows` rows, "AS1" to "AS<rows>", each
  // with a name of some 30 bytes: a directory large enough to weigh.
  static std::string numbered_rows_sql(int rows);
  // A figure from the console's /proc status line `field` (such as
  // "VmRSS:", in KiB, or "Threads:"), or -1 when there is none.
  static long process_status(const std::string& field);

 private:
  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<ConsoleProcess> console_;
};

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_SHARED_CONSOLE_H_
