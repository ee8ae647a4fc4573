// Small SQLite directory files for tests, written with the C API.
#ifndef TESSARIN_TESTS_FIXTURE_DB_H_
#define TESSARIN_TESTS_FIXTURE_DB_H_

#include <filesystem>
#include <string_view>

namespace tessarin::testing {

// Creates (or extends) the database file `path` by running `sql`; throws
// std::runtime_error with the engine's message when a statement fails.
void run_sql(const std::filesystem::path& path, std::string_view sql);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_FIXTURE_DB_H_
