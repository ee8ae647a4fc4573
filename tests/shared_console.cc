/*
 * Runs one console process over one temporary directory for a whole test suite. start_console
 * prepares the files before launching the process, and TearDownTestSuite ends both; the helpers
 * generate table data and read the running process's status.
 */
#include "tests/shared_console.h"

#include <fstream>

namespace tessarin::testing {

// Static, because the tests of a suite are separate objects that share one console.
std::unique_ptr<TempDir> SharedConsoleTest::dir_;
std::unique_ptr<ConsoleProcess> SharedConsoleTest::console_;

void SharedConsoleTest::start_console(
    const std::function<void(const std::filesystem::path&)>& prepare,
    const std::vector<std::string>& extra_env, const char* binary) {
  dir_ = std::make_unique<TempDir>();
  if (prepare) prepare(dir_->path());
  console_ = std::make_unique<ConsoleProcess>(dir_->path(), extra_env, binary);
  ASSERT_TRUE(console_->wait_until_listening()) << console_->standard_error();
}

std::string SharedConsoleTest::numbered_rows_sql(int rows) {
  // The recursive query counts from 1, so even rows = 0 yields one row.
  return "CREATE TABLE asn (asn, name TEXT, type TEXT, location TEXT);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
         "WHERE i < " +
         std::to_string(rows) +
         ") INSERT INTO asn SELECT 'AS' || i, 'Network number ' || i || "
         "', Ltd.', 'NSP', 'DE' FROM n;";
}

long SharedConsoleTest::process_status(const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(console_->pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // std::stol skips leading blanks and stops at a unit such as kB, so `field` should include the
    // colon.
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

void SharedConsoleTest::TearDownTestSuite() {
  // The process goes first, while its directory still exists.
  console_.reset();
  dir_.reset();
}

}  // namespace tessarin::testing
