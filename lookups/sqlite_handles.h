// Owning handles for SQLite connections and statements: closed and
// finalized on every path.
#ifndef TESSARIN_LOOKUPS_SQLITE_HANDLES_H_
#define TESSARIN_LOOKUPS_SQLITE_HANDLES_H_

#include <sqlite3.h>

#include <memory>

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

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_SQLITE_HANDLES_H_
