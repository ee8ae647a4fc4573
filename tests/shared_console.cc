#include "tests/shared_console.h"

namespace tessarin::testing {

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

void SharedConsoleTest::TearDownTestSuite() {
  console_.reset();
  dir_.reset();
}

}  // namespace tessarin::testing
