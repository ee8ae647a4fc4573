#include "tests/fixture_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/console_process.h"

namespace tessarin::testing {

namespace fs = std::filesystem;

void run_sql(const std::filesystem::path& path, std::string_view sql) {
  sqlite3* raw = nullptr;
  int opened = sqlite3_open(path.c_str(), &raw);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  if (opened != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path.string());
  }
  char* error = nullptr;
  if (sqlite3_exec(db.get(), std::string(sql).c_str(), nullptr, nullptr,
                   &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

void install(const fs::path& dir,
             const std::function<void(const fs::path&)>& write) {
  fs::path fresh = dir / "asn.db.new";
  fs::remove(fresh);
  write(fresh);
  fs::rename(fresh, dir / "asn.db");
}

void install_sql(const fs::path& dir, std::string_view sql) {
  install(dir, [&sql](const fs::path& file) { run_sql(file, sql); });
}

FileState state_of(const fs::path& dir) {
  FileState state;
  struct stat info {};
  if (stat((dir / "asn.db").c_str(), &info) == 0) {
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified_ns =
        info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    state.changed_ns =
        info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
  }
  state.contents = read_file(dir / "asn.db");
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("asn.db") && name != "asn.db") {
      state.companions.push_back(name);
    }
  }
  std::sort(state.companions.begin(), state.companions.end());
  return state;
}

void expect_unchanged(const FileState& before, const FileState& after) {
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified_ns, before.modified_ns);
  EXPECT_EQ(after.changed_ns, before.changed_ns);
  EXPECT_TRUE(after.contents == before.contents) << "the bytes changed";
  EXPECT_EQ(after.companions, before.companions);
}

bool exclusive_lock_free(const std::filesystem::path& path) {
  try {
    run_sql(path, "BEGIN EXCLUSIVE; ROLLBACK;");
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace tessarin::testing
