// Small SQLite directory files for tests, written with the C API, put in
// place the way a user replaces one, and watched for changes.
#ifndef TESSARIN_TESTS_FIXTURE_DB_H_
#define TESSARIN_TESTS_FIXTURE_DB_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::testing {

// Creates (or extends) the database file `path` by running `sql`; throws
// std::runtime_error with the engine's message when a statement fails.
void run_sql(const std::filesystem::path& path, std::string_view sql);

// Every row `sql` gives on the file `path`, read only, its columns joined
// by "|" and NULL spelt out; a statement the engine refuses is a test
// failure and gives no rows.
std::vector<std::string> query_rows(const std::filesystem::path& path,
                                    const std::string& sql);

// True when another connection can take the exclusive lock of database file
// `path` at once: nothing left a connection with an unfinished read on it.
bool exclusive_lock_free(const std::filesystem::path& path);

// Puts a new `asn.db` into `dir` the way a careful user does: `write` fills
// a file under another name, which is then renamed over the old one.
void install(const std::filesystem::path& dir,
             const std::function<void(const std::filesystem::path&)>& write);

// install() with a file made by run_sql(`sql`).
void install_sql(const std::filesystem::path& dir, std::string_view sql);

// What a write would change about `asn.db` in a folder, and the engine's
// companion files (journal, WAL, shared memory) a write would leave there.
struct FileState {
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  std::string contents;
  std::vector<std::string> companions;  // sorted names
};

// The state of `dir`'s asn.db now.
FileState state_of(const std::filesystem::path& dir);

// Adds a test failure for every way `after` differs from `before`.
void expect_unchanged(const FileState& before, const FileState& after);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_FIXTURE_DB_H_
