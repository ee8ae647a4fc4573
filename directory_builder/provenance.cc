/*
 * Records inside a directory's SQLite file which copies of the sources it was built from, and
 * reads that record back. The writer also stamps the file's user_version with the rules revision,
 * and the reader checks that stamp before it touches the table. Writing throws OutputError when
 * SQLite refuses; on the reading side a refusal by SQLite becomes an empty list, the same answer
 * as for a file built by other rules.
 */
#include "directory_builder/provenance.h"

#include <string_view>

#include "base/sqlite_handles.h"
#include "directory_builder/atomic_writer.h"

namespace tessarin::directory_builder {
namespace {

// Raised whenever the merge rules or the tables change, so that a directory
// that an older tool built from the same copies is still rebuilt.
// 2: routes; 3: VRPs and route states; 4: the VRPs' enclosing lengths;
// 5: AS relationships; 6: Internet exchanges
constexpr int kRulesRevision = 6;

constexpr char kSchema[] =
    "CREATE TABLE directory_sources (name TEXT NOT NULL, url TEXT NOT NULL, "
    "fetched_at TEXT NOT NULL, etag TEXT NOT NULL, last_modified TEXT NOT "
    "NULL, bytes INTEGER NOT NULL, rows INTEGER NOT NULL, licence TEXT NOT "
    "NULL)";
constexpr char kInsert[] =
    "INSERT INTO directory_sources VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// read_provenance picks these columns by position, 0 to 6, so a change of order here must be made
// there too. `rows` is left out because SourceOrigin has no field for it; rowid order is the order
// of insertion.
constexpr char kSelect[] =
    "SELECT name, url, fetched_at, etag, last_modified, bytes, licence "
    "FROM directory_sources ORDER BY rowid";

[[noreturn]] void fail(sqlite3* db) {
  throw OutputError(std::string("cannot write the table directory_sources: ") +
                    sqlite3_errmsg(db));
}

// SQLITE_STATIC makes SQLite keep the pointer rather than a copy, so `text` must stay alive and
// unchanged until the row has been stepped. An empty std::string still has a non-null pointer and
// is stored as '', which the NOT NULL columns accept.
void bind_text(sqlite3* db, sqlite3_stmt* statement, int index,
               std::string_view text) {
  if (sqlite3_bind_text(statement, index, text.data(),
                        static_cast<int>(text.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    fail(db);
  }
}

void bind_number(sqlite3* db, sqlite3_stmt* statement, int index,
                 uint64_t number) {
  if (sqlite3_bind_int64(statement, index,
                         static_cast<sqlite3_int64>(number)) != SQLITE_OK) {
    fail(db);
  }
}

std::string column_text(sqlite3_stmt* statement, int column) {
  // The text is asked for before its length: sqlite3_column_text may convert the value, and
  // sqlite3_column_bytes then counts the converted form. A NULL value gives a null pointer, read
  // here as an empty string.
  const auto* text =
      reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, sqlite3_column_bytes(statement, column))
              : std::string();
}

}  // namespace

void write_provenance(sqlite3* db,
                      const std::vector<SourceProvenance>& sources) {
  const std::string revision =
      "PRAGMA user_version = " + std::to_string(kRulesRevision);
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, revision.c_str(), nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    fail(db);
  }
  Statement insert = prepare(db, kInsert);
  if (!insert) fail(db);
  for (const SourceProvenance& source : sources) {
    const SourceOrigin& origin = source.origin;
    bind_text(db, insert.get(), 1, origin.name);
    bind_text(db, insert.get(), 2, origin.url);
    bind_text(db, insert.get(), 3, origin.fetched_at);
    bind_text(db, insert.get(), 4, origin.etag);
    bind_text(db, insert.get(), 5, origin.last_modified);
    bind_number(db, insert.get(), 6, origin.bytes);
    bind_number(db, insert.get(), 7, source.rows);
    bind_text(db, insert.get(), 8, origin.licence);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) fail(db);
    // A stepped statement must be reset before it can be bound again for the next source.
    sqlite3_reset(insert.get());
  }
}

std::vector<SourceOrigin> read_provenance(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Owned before the result is checked, because SQLite usually hands out a handle even when
  // opening fails, and that handle must be closed too.
  Connection db(raw);
  if (opened != SQLITE_OK) return {};
  Statement version = prepare(db.get(), "PRAGMA user_version");
  // A database that was never stamped has user_version 0, so it is turned away here as well.
  if (!version || sqlite3_step(version.get()) != SQLITE_ROW ||
      sqlite3_column_int(version.get(), 0) != kRulesRevision) {
    return {};
  }
  Statement select = prepare(db.get(), kSelect);
  if (!select) return {};
  std::vector<SourceOrigin> origins;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    origins.push_back(
        {.name = column_text(select.get(), 0),
         .url = column_text(select.get(), 1),
         .fetched_at = column_text(select.get(), 2),
         .etag = column_text(select.get(), 3),
         .last_modified = column_text(select.get(), 4),
         .bytes = static_cast<uint64_t>(sqlite3_column_int64(select.get(), 5)),
         .licence = column_text(select.get(), 6)});
  }
  // Any end other than SQLITE_DONE is an error partway through, and the origins read so far are
  // dropped rather than passed off as the whole list.
  if (step != SQLITE_DONE) return {};
  return origins;
}

}  // namespace tessarin::directory_builder
