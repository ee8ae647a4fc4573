#include "lookups/directory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/search_fields.h"
#include "base/sqlite_handles.h"
#include "base/text.h"

namespace tessarin {
namespace {

constexpr int kBusyTimeoutMs = 5000;

std::string error_kind(int code) {
  return std::string("DirectoryError (") + sqlite3_errstr(code) + ")";
}

// The engine's own message, unchanged. A few calls (an oversized bind, for
// one) return a code without recording it on the connection; the connection
// would then report an older or empty condition, so the code's generic text
// is the truer message.
[[noreturn]] void fail(sqlite3* db, int code, std::string operation) {
  const char* message = db != nullptr && sqlite3_errcode(db) == code
                            ? sqlite3_errmsg(db)
                            : sqlite3_errstr(code);
  throw Failure(error_kind(code), std::move(operation), message);
}

[[noreturn]] void fail_decode(sqlite3_stmt* statement, int column) {
  const char* name = sqlite3_column_name(statement, column);
  std::string message = "column ";
  if (name != nullptr) message += std::string("\"") + name + "\" ";
  message += "(position " + std::to_string(column + 1) +
             ") holds text that is not valid UTF-8";
  throw Failure(error_kind(SQLITE_MISMATCH), "decode text", message);
}

// Stores one text or blob value into `value`. When `value` already holds a
// string its buffer is overwritten in place, so a row reused across a scan
// stops allocating once each column has seen its longest value.
void store_bytes(sqlite3* db, sqlite3_stmt* statement, int column, bool blob,
                 DirectoryValue& value) {
  // The pointer must be fetched before the size: asking for the text may
  // convert the value, and the size describes the converted form.
  const void* data = blob ? sqlite3_column_blob(statement, column)
                          : sqlite3_column_text(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  // An empty blob comes back as a null pointer; any other null is the engine
  // running out of memory while converting.
  if (data == nullptr && (size > 0 || !blob)) {
    fail(db, SQLITE_NOMEM, "read rows");
  }
  std::string_view bytes(static_cast<const char*>(data),
                         static_cast<size_t>(size));
  if (!is_valid_utf8(bytes)) fail_decode(statement, column);
  if (auto* text = std::get_if<std::string>(&value)) {
    text->assign(bytes);
  } else {
    value.emplace<std::string>(bytes);
  }
}

void read_row(sqlite3* db, sqlite3_stmt* statement, DirectoryRow& row) {
  for (int column = 0; column < static_cast<int>(row.size()); ++column) {
    DirectoryValue& value = row[column];
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER:
        value = static_cast<int64_t>(sqlite3_column_int64(statement, column));
        break;
      case SQLITE_FLOAT:
        value = sqlite3_column_double(statement, column);
        break;
      case SQLITE_NULL:
        value = std::monostate{};
        break;
      case SQLITE_BLOB:
        store_bytes(db, statement, column, true, value);
        break;
      default:
        store_bytes(db, statement, column, false, value);
        break;
    }
  }
}

Connection open_connection(const std::string& name, int flags) {
  sqlite3* raw_db = nullptr;
  // Even a failed open may hand back a connection, which then carries the
  // reason and still has to be closed; owning it first covers both.
  const int open_code = sqlite3_open_v2(name.c_str(), &raw_db, flags, nullptr);
  Connection db(raw_db);
  if (open_code != SQLITE_OK) fail(db.get(), open_code, "open database");
  if (const int code = sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
      code != SQLITE_OK) {
    fail(db.get(), code, "open database");
  }
  return db;
}

// The connection never leaves this call's thread, so the engine's per-call
// locking is pure cost on a scan of 100,000+ rows.
Connection open_directory(const std::string& db_file) {
  return open_connection(db_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                      SQLITE_OPEN_NOMUTEX);
}

// The same file as a URI with `immutable=1`: read without locks and without
// the shared-memory index. The path is made absolute so that it always
// follows an empty authority ("file://"), and "%", "?" and "#" in it are
// escaped, as URI paths require.
Connection open_immutable(const std::string& db_file) {
  std::string uri = "file://";
  for (char c : std::filesystem::absolute(db_file).string()) {
    if (c == '%' || c == '?' || c == '#') {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X",
                    static_cast<unsigned char>(c));
      uri += escape;
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  return open_connection(
      uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

// A WAL-mode file in a folder this process may not write (a shared,
// read-only copy of the directory) cannot be read the ordinary way: the
// engine wants to create the shared-memory index beside it and gives up.
// While no write-ahead log lies beside the file, every committed row is in
// the file itself, so reading it as immutable shows the same rows. With a
// log present the ordinary reading works (the engine reads an existing index
// without writing it), and immutable reading would miss the log's rows.
bool needs_immutable_reading(sqlite3* db, const std::string& db_file) {
  if (sqlite3_extended_errcode(db) != SQLITE_READONLY_DIRECTORY) return false;
  std::error_code error;
  return !std::filesystem::exists(db_file + "-wal", error) && !error;
}

}  // namespace

void scan_directory(std::string_view search_term, std::string_view search_by,
                    const std::function<void(const DirectoryRow&)>& on_row,
                    const std::string& db_file) {
  Connection db = open_directory(db_file);

  const SearchField* search = find_search_field(search_by);
  if (search == nullptr || search->statement.empty()) return;

  Statement statement = prepare(db.get(), search->statement);
  if (!statement && needs_immutable_reading(db.get(), db_file)) {
    db = open_immutable(db_file);
    statement = prepare(db.get(), search->statement);
  }
  if (!statement) {
    fail(db.get(), sqlite3_errcode(db.get()), "prepare statement");
  }

  // The 64-bit length keeps any term representable; a term beyond the
  // engine's limits is refused by the engine itself. The pattern outlives
  // every step, so the engine need not copy it.
  std::string pattern;
  pattern.reserve(search_term.size() + 2);
  pattern.append("%").append(search_term).append("%");
  if (const int code =
          sqlite3_bind_text64(statement.get(), 1, pattern.data(),
                              pattern.size(), SQLITE_STATIC, SQLITE_UTF8);
      code != SQLITE_OK) {
    fail(db.get(), code, "bind search pattern");
  }

  DirectoryRow row(static_cast<size_t>(sqlite3_column_count(statement.get())));
  for (;;) {
    const int code = sqlite3_step(statement.get());
    if (code == SQLITE_DONE) return;
    if (code != SQLITE_ROW) fail(db.get(), code, "read rows");
    read_row(db.get(), statement.get(), row);
    on_row(row);
  }
}

namespace {

// One read transaction for every statement on the connection, the reading
// of the schema included: otherwise each statement takes and drops the
// file's lock and checks the file anew, which costs more than a lookup.
// BEGIN itself reads nothing; the first statement takes the lock.
void begin_reading(sqlite3* db) {
  if (const int code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      code != SQLITE_OK) {
    fail(db, code, "begin reading");
  }
}

}  // namespace

Connection open_directory_for_reading(const std::string& db_file) {
  Connection db = open_directory(db_file);
  begin_reading(db.get());
  // Preparing any statement reads the schema, which is what fails on a file
  // that must be read as immutable.
  constexpr std::string_view kReadSchema = "SELECT 1 FROM sqlite_schema";
  Statement statement = prepare(db.get(), kReadSchema);
  if (!statement && needs_immutable_reading(db.get(), db_file)) {
    db = open_immutable(db_file);
    begin_reading(db.get());
    statement = prepare(db.get(), kReadSchema);
  }
  if (!statement) {
    fail(db.get(), sqlite3_errcode(db.get()), "prepare statement");
  }
  return db;
}

void fail_directory(sqlite3* db, int code, std::string operation) {
  fail(db, code, std::move(operation));
}

Statement prepare_directory_statement(sqlite3* db, std::string_view sql) {
  Statement statement = prepare(db, sql);
  if (!statement) fail(db, sqlite3_errcode(db), "prepare statement");
  return statement;
}

bool step_directory(sqlite3* db, sqlite3_stmt* statement,
                    const char* operation) {
  const int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) return true;
  if (code != SQLITE_DONE) fail(db, code, operation);
  return false;
}

std::string column_string(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return text == nullptr ? std::string()
                         : std::string(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(size));
}

void read_directory_row(sqlite3* db, sqlite3_stmt* statement,
                        DirectoryRow& row) {
  read_row(db, statement, row);
}

std::vector<DirectoryRow> query_database(std::string_view search_term,
                                         std::string_view search_by,
                                         const std::string& db_file) {
  std::vector<DirectoryRow> rows;
  scan_directory(
      search_term, search_by,
      [&rows](const DirectoryRow& row) { rows.push_back(row); }, db_file);
  return rows;
}

}  // namespace tessarin
