// The ASN directory: a substring search over the table `asn` of an SQLite
// database file.
#ifndef TESSARIN_LOOKUPS_DIRECTORY_H_
#define TESSARIN_LOOKUPS_DIRECTORY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/directory_row.h"
#include "base/sqlite_handles.h"

namespace tessarin {

// The directory database file, resolved against the working directory at
// each search.
inline constexpr const char* DB_FILE = "asn.db";

// Runs the search of `search_by` ("ASN", "Name", "Type" or "Location") for
// rows containing `search_term` (SQLite LIKE, "%" term "%") and calls
// `on_row` for each in scan order; the row object is reused between calls.
// Any other `search_by` calls nothing (the file is still opened). The file
// is only read, and is served even when neither it nor its folder may be
// written, in either journal mode. Throws
// Failure (kind "DirectoryError ...") on any engine failure, on invalid UTF-8
// in a text value, and rethrows what `on_row` throws; the connection is
// closed on every path.
void scan_directory(std::string_view search_term, std::string_view search_by,
                    const std::function<void(const DirectoryRow&)>& on_row,
                    const std::string& db_file);

// The directory file opened the way the search opens it, for the searches
// that run several statements on one connection: inside one read
// transaction, which closing the connection ends, its schema already read,
// and reopened as immutable when that is the only way to read it. Throws
// Failure (kind "DirectoryError ...") when it cannot be opened or read.
Connection open_directory_for_reading(const std::string& db_file);

// Throws the Failure of engine result `code` on `db` for `operation`, with
// the engine's message.
[[noreturn]] void fail_directory(sqlite3* db, int code, std::string operation);

// `sql` prepared on `db`. Throws Failure, as fail_directory does, when the
// engine refuses it.
Statement prepare_directory_statement(sqlite3* db, std::string_view sql);

// Steps `statement` once: true for a row, false when done. Throws Failure
// naming `operation` on any other result.
bool step_directory(sqlite3* db, sqlite3_stmt* statement,
                    const char* operation);

// The text of column `column` of the current result row, empty for NULL.
// For the builder's own columns (prefixes, states), which it writes as
// UTF-8; directory rows go through read_directory_row.
std::string column_string(sqlite3_stmt* statement, int column);

// Reads the current result row of `statement` into `row` (sized to the
// statement's columns), reusing its text buffers. Throws Failure on invalid
// UTF-8 in a text value or when the engine runs out of memory.
void read_directory_row(sqlite3* db, sqlite3_stmt* statement,
                        DirectoryRow& row);

// The same search, collected: every matching row in scan order.
std::vector<DirectoryRow> query_database(std::string_view search_term,
                                         std::string_view search_by,
                                         const std::string& db_file);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_DIRECTORY_H_
