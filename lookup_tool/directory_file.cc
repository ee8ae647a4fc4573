#include "lookup_tool/directory_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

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

// How often the connections are opened again when the file changed while
// they were being opened.
constexpr int kOpenings = 3;

// What changes when the file is replaced (its inode) or written.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino, status.st_size,
          int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

Connection open_one(const std::string& path) {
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
  // Not mapped, whatever the engine's default: the routes are read once
  // from end to end, where a mapping saves a copy of each page but costs a
  // fault for it and counts the whole table in the program's memory, once
  // for each connection.
  sqlite3_exec(db.get(), "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
  // The transaction holds its snapshot from the first read, the schema's.
  if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
      !prepare(db.get(), "SELECT 1 FROM sqlite_schema")) {
    throw DirectoryUnusable(std::string("cannot read it: ") +
                            sqlite3_errmsg(db.get()));
  }
  return db;
}

}  // namespace

std::vector<Connection> open_directory_file(const std::string& path,
                                            size_t count) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw DirectoryUnusable(
        "no such file; the console's directory is built by tessarin-directory "
        "--download");
  }
  for (int opening = 0; opening < kOpenings; ++opening) {
    const FileIdentity before = identity_of(path);
    std::vector<Connection> connections;
    connections.push_back(open_one(path));
    if (!has_routes_table(connections[0].get())) {
      throw DirectoryUnusable(
          "it holds no routes; build it with the routing sources: "
          "tessarin-directory --download");
    }
    while (connections.size() < count) connections.push_back(open_one(path));
    // Once every connection reads, a writer waits for them all; a file
    // unchanged until then is the one every connection reads.
    if (identity_of(path) == before) return connections;
  }
  throw DirectoryUnusable("it kept changing while it was being opened");
}

size_t most_rows(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<size_t>(bytes) / kSmallestRowBytes;
}

}  // namespace tessarin::lookup_tool
