#include "directory_builder/atomic_writer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "directory_builder/record.h"
#include "base/sqlite_handles.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;

// The new file until it has taken the target's place: removed on every path
// that does not get that far.
class PendingFile {
 public:
  explicit PendingFile(fs::path path) : path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (!placed_) ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  void placed() { placed_ = true; }

 private:
  fs::path path_;
  bool placed_ = false;
};

constexpr char kSchema[] =
    "CREATE TABLE asn (asn TEXT NOT NULL, name TEXT NOT NULL, "
    "type TEXT NOT NULL, location TEXT NOT NULL)";
constexpr char kInsert[] = "INSERT INTO asn VALUES (?, ?, ?, ?)";

[[noreturn]] void fail_system(const std::string& what) {
  throw OutputError(what + ": " + std::strerror(errno));
}

[[noreturn]] void fail_sqlite(sqlite3* db, const std::string& what) {
  throw OutputError(what + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail_sqlite(db, std::string("cannot write the directory (") + sql + ")");
  }
}

void bind_text(sqlite3* db, sqlite3_stmt* statement, int index,
               const std::string& text) {
  if (sqlite3_bind_text(statement, index, text.data(),
                        static_cast<int>(text.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    fail_sqlite(db, "cannot write the directory");
  }
}

void write_rows(const fs::path& file, const std::vector<DirectoryEntry>& rows,
                const std::function<bool()>& should_stop) {
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Connection db(raw);
  if (opened != SQLITE_OK) {
    fail_sqlite(raw, "cannot open " + file.string());
  }
  // Nobody else can see this file until it is renamed, and a failed build
  // deletes it, so neither a rollback journal nor SQLite's own syncing buys
  // anything; the whole file is synced once, before the rename.
  exec(db.get(), "PRAGMA journal_mode = OFF");
  exec(db.get(), "PRAGMA synchronous = OFF");
  exec(db.get(), kSchema);
  exec(db.get(), "BEGIN");
  Statement insert = prepare(db.get(), kInsert);
  if (!insert) fail_sqlite(db.get(), "cannot write the directory");
  for (const DirectoryEntry& row : rows) {
    if (should_stop()) throw Interrupted();
    bind_text(db.get(), insert.get(), 1, row.asn);
    bind_text(db.get(), insert.get(), 2, row.name);
    bind_text(db.get(), insert.get(), 3, row.type);
    bind_text(db.get(), insert.get(), 4, row.location);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      fail_sqlite(db.get(), "cannot write row " + row.asn);
    }
    sqlite3_reset(insert.get());
  }
  insert.reset();
  exec(db.get(), "COMMIT");
  if (sqlite3_close(db.release()) != SQLITE_OK) {
    throw OutputError("cannot close " + file.string());
  }
}

void sync_path(const fs::path& path, int flags, bool required) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    if (required) fail_system("cannot open " + path.string());
    return;
  }
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (synced != 0 && required) {
    errno = error;
    fail_system("cannot sync " + path.string());
  }
}

}  // namespace

void write_directory(const fs::path& target,
                     const std::vector<DirectoryEntry>& rows,
                     const std::function<bool()>& should_stop) {
  const fs::path name = target.filename();
  if (name.empty()) throw OutputError("no file name in " + target.string());
  // Beside the target, so the rename stays within one file system and is
  // atomic; hidden, so a console's folder does not show it while it grows.
  const fs::path folder =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // "." + string.
  std::string hidden(".");
  hidden += name.string();
  hidden += ".XXXXXX";
  std::string pattern = (folder / hidden).string();
  const int created = ::mkstemp(pattern.data());
  if (created < 0) fail_system("cannot create a file in " + folder.string());
  ::close(created);
  PendingFile pending{fs::path(pattern)};

  write_rows(pending.path(), rows, should_stop);
  sync_path(pending.path(), O_RDONLY, true);

  struct stat existing;
  const mode_t mode =
      ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
  if (::chmod(pending.path().c_str(), mode) != 0) {
    fail_system("cannot set the permissions of " + pending.path().string());
  }
  if (should_stop()) throw Interrupted();
  if (std::rename(pending.path().c_str(), target.c_str()) != 0) {
    fail_system("cannot replace " + target.string());
  }
  pending.placed();
  // The rename itself reaches the disk with the folder; a failure here
  // cannot undo it and leaves the new directory in place either way.
  sync_path(folder, O_RDONLY | O_DIRECTORY, false);
}

}  // namespace tessarin::directory_builder
