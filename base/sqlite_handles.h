// Owning handles for SQLite connections and statements, closed and
// finalized on every path, and preparing a statement into one.
#ifndef TESSARIN_BASE_SQLITE_HANDLES_H_
#define TESSARIN_BASE_SQLITE_HANDLES_H_

#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace tessarin {

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
  }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Resets a statement when it goes out of scope, on every way out of a walk
// (what its visitor throws included), so that no cursor is left holding a
// page of a table once the walk is over.
struct ResetStatement {
  sqlite3_stmt* statement;
  ~ResetStatement() { sqlite3_reset(statement); }
};

// `sql` prepared on `db`; null when the engine refuses, with the reason left
// on `db`.
inline Statement prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int code = sqlite3_prepare_v2(
      db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement statement(raw);
  if (code != SQLITE_OK) statement.reset();
  return statement;
}

}  // namespace tessarin

#endif  // TESSARIN_BASE_SQLITE_HANDLES_H_
