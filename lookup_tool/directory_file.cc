#include "lookup_tool/directory_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "lookups/directory.h"
#include "lookups/route_lookup.h"

namespace tessarin::lookup_tool {
namespace {

// As long as the console waits for a writer to finish.
constexpr int kBusyTimeoutMs = 5000;

// The smallest a row of `routes` can take in the file: its 16-byte key
// column alone, with the cell's bookkeeping, takes more.
constexpr size_t kSmallestRowBytes = 24;

}  // namespace

Connection open_directory_file(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw DirectoryUnusable(
        "no such file; the console's directory is built by tessarin-directory "
        "--download");
  }
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (opened != SQLITE_OK) {
    throw DirectoryUnusable(
        std::string("cannot open it: ") +
        (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened)));
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // The routes are read once from end to end: mapped, their pages come
  // straight from the file cache without a copy.
  sqlite3_exec(db.get(), "PRAGMA mmap_size = 1073741824", nullptr, nullptr,
               nullptr);
  if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
      !prepare(db.get(), "SELECT 1 FROM sqlite_schema")) {
    throw DirectoryUnusable(std::string("cannot read it: ") +
                            sqlite3_errmsg(db.get()));
  }
  if (!has_routes_table(db.get())) {
    throw DirectoryUnusable(
        "it holds no routes; build it with the routing sources: "
        "tessarin-directory --download");
  }
  return db;
}

size_t most_rows(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<size_t>(bytes) / kSmallestRowBytes;
}

}  // namespace tessarin::lookup_tool
