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

std::vector<std::string> query_rows(const fs::path& path,
                                    const std::string& sql) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) !=
      SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db.get());
    return {};
  }
  std::vector<std::string> result;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) row += "|";
      const unsigned char* text = sqlite3_column_text(statement, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    result.push_back(row);
  }
  sqlite3_finalize(statement);
  return result;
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
