/*
 * Builds a complete SQLite database under a temporary name beside the target, then puts it in
 * place with one rename. write_directory chooses the temporary name, has write_rows fill the file,
 * and then syncs it, sets its permissions and places it. write_rows inserts the asn rows while
 * stepping through the route, link and exchange counts alongside them, and then passes the same
 * connection to the writers of the other tables. This pairing needs the rows and those counts in
 * ascending ASN order. Failures and stops leave as exceptions before the rename.
 */
#include "directory_builder/atomic_writer.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base/exchanges_table.h"
#include "base/links_table.h"
#include "base/routes_table.h"
#include "base/sqlite_handles.h"
#include "directory_builder/exchanges_writer.h"
#include "directory_builder/links_writer.h"
#include "directory_builder/pending_file.h"
#include "directory_builder/provenance.h"
#include "directory_builder/record.h"
#include "directory_builder/routes_writer.h"
#include "directory_builder/vrps_writer.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;

// The console finds an origin's row by point lookups of its stored forms,
// hence the index on asn.
const std::string kSchema =
    "CREATE TABLE asn (asn TEXT NOT NULL, name TEXT NOT NULL, "
    "type TEXT NOT NULL, location TEXT NOT NULL, " +
    std::string(kRoutesV4Column) + " INTEGER NOT NULL, " +
    std::string(kRoutesV6Column) + " INTEGER NOT NULL, " +
    std::string(kRoutesValidColumn) + " INTEGER NOT NULL, " +
    std::string(kRoutesInvalidColumn) + " INTEGER NOT NULL";
// Only a directory built with relationships has these.
const std::string kLinkColumns =
    ", " + std::string(kProvidersColumn) + " INTEGER NOT NULL, " +
    std::string(kCustomersColumn) + " INTEGER NOT NULL, " +
    std::string(kPeerNetworksColumn) + " INTEGER NOT NULL, " +
    std::string(kCustomerConeColumn) + " INTEGER NOT NULL";
// Only a directory built with exchange data has this, after the above.
const std::string kExchangesColumnSql =
    ", " + std::string(kExchangesColumn) + " INTEGER NOT NULL";
constexpr char kIndex[] = "CREATE INDEX asn_by_asn ON asn(asn)";
// Left open on purpose: write_rows adds the placeholders of the optional columns and the closing
// parenthesis. The eight here match the columns of kSchema.
constexpr char kInsert[] = "INSERT INTO asn VALUES (?, ?, ?, ?, ?, ?, ?, ?";

// sqlite3_errmsg describes the latest call on the connection, so this must run before anything
// else uses `db`.
[[noreturn]] void fail_sqlite(sqlite3* db, const std::string& what) {
  throw OutputError(what + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail_sqlite(db, std::string("cannot write the directory (") + sql + ")");
  }
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so `text` must stay alive and
// unchanged until the row has been stepped.
void bind_text(sqlite3* db, sqlite3_stmt* statement, int index,
               const std::string& text) {
  if (sqlite3_bind_text(statement, index, text.data(),
                        static_cast<int>(text.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    fail_sqlite(db, "cannot write the directory");
  }
}

void write_rows(const fs::path& file, const std::vector<DirectoryEntry>& rows,
                const std::vector<SourceProvenance>& provenance,
                const RoutingTables& routing,
                const std::function<bool()>& should_stop) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE this opens only a file that already exists, so the pending file has
  // to be there by now.
  const int opened =
      // One thread writes it: SQLite's own locking would only cost time.
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the result is checked: a failed open can still hand back a handle, which holds
  // the error message and has to be closed.
  Connection db(raw);
  if (opened != SQLITE_OK) {
    fail_sqlite(raw, "cannot open " + file.string());
  }
  // Nobody else can see this file until it is renamed, and a failed build
  // deletes it, so neither a rollback journal nor SQLite's own syncing buys
  // anything; the whole file is synced once, before the rename.
  exec(db.get(), "PRAGMA journal_mode = OFF");
  exec(db.get(), "PRAGMA synchronous = OFF");
  const LinkGraph* graph = routing.link_graph;
  const ExchangeSet* exchanges = routing.exchanges;
  // The optional columns are appended in the same order as the placeholders below, links before
  // exchanges; the insert names no columns, so position alone pairs them.
  exec(db.get(), (kSchema + (graph ? kLinkColumns : "") +
                  (exchanges ? kExchangesColumnSql : "") + ")")
                     .c_str());
  exec(db.get(), "BEGIN");
  Statement insert =
      prepare(db.get(), std::string(kInsert) + (graph ? ", ?, ?, ?, ?" : "") +
                            (exchanges ? ", ?)" : ")"));
  // Eight fixed columns, then four for links when there is a graph: exchanges is the 13th with
  // them and the 9th without.
  const int exchanges_column = graph ? 13 : 9;
  if (!insert) fail_sqlite(db.get(), "cannot write the directory");
  // Rows and route counts are both in ascending ASN order: one walk pairs
  // them.
  const std::vector<OriginRoutes> counts =
      routing.routes ? routing.routes->per_origin(routing.states)
                     : std::vector<OriginRoutes>();
  auto count = counts.begin();
  // So are the linked ASes, and the ASes with ports.
  uint32_t node = 0;
  const std::vector<std::pair<uint32_t, uint32_t>> no_presence;
  const auto& presence = exchanges ? exchanges->exchange_counts() : no_presence;
  auto present = presence.begin();
  for (const DirectoryEntry& row : rows) {
    if (should_stop()) throw Interrupted();
    while (count != counts.end() && count->origin < row.number) ++count;
    // The iterator only moves forward. With rows 10 and 20 and counts for 10, 15 and 20, row 20
    // skips the count of 15, which has no row; a row without a count gets zeros.
    const bool has_routes =
        count != counts.end() && count->origin == row.number;
    if (graph) {
      const std::vector<uint32_t>& asns = graph->asns();
      while (node < asns.size() && asns[node] < row.number) ++node;
      const LinkCounts links = node < asns.size() && asns[node] == row.number
                                   ? graph->counts(node)
                                   : LinkCounts{};
      sqlite3_bind_int64(insert.get(), 9, links.providers);
      sqlite3_bind_int64(insert.get(), 10, links.customers);
      sqlite3_bind_int64(insert.get(), 11, links.peer_networks);
      sqlite3_bind_int64(insert.get(), 12, links.customer_cone);
    }
    if (exchanges) {
      while (present != presence.end() && present->first < row.number) {
        ++present;
      }
      sqlite3_bind_int64(
          insert.get(), exchanges_column,
          present != presence.end() && present->first == row.number
              ? present->second
              : 0);
    }
    bind_text(db.get(), insert.get(), 1, row.asn);
    bind_text(db.get(), insert.get(), 2, row.name);
    bind_text(db.get(), insert.get(), 3, row.type);
    bind_text(db.get(), insert.get(), 4, row.location);
    sqlite3_bind_int64(insert.get(), 5, has_routes ? count->v4 : 0);
    sqlite3_bind_int64(insert.get(), 6, has_routes ? count->v6 : 0);
    sqlite3_bind_int64(insert.get(), 7, has_routes ? count->valid : 0);
    sqlite3_bind_int64(insert.get(), 8, has_routes ? count->invalid : 0);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      fail_sqlite(db.get(), "cannot write row " + row.asn);
    }
    // A reset keeps the old bindings, so the loop binds each column again for each row, zeros
    // included; otherwise a row would inherit its predecessor's counts.
    sqlite3_reset(insert.get());
  }
  // Finalized now because sqlite3_close refuses with SQLITE_BUSY while a statement is still open.
  insert.reset();
  // Building the index after the inserts sorts the keys once instead of updating the tree for each
  // row.
  exec(db.get(), kIndex);
  if (routing.routes) {
    write_routes(db.get(), *routing.routes, routing.states, should_stop);
  }
  if (routing.vrps) write_vrps(db.get(), *routing.vrps, should_stop);
  if (graph) write_links(db.get(), *graph, *routing.links, should_stop);
  if (exchanges) write_exchanges(db.get(), *exchanges, should_stop);
  if (!provenance.empty()) write_provenance(db.get(), provenance);
  exec(db.get(), "COMMIT");
  // Released first so that the handle is not closed a second time by its owner, and closed by hand
  // so that a failure is reported.
  if (sqlite3_close(db.release()) != SQLITE_OK) {
    throw OutputError("cannot close " + file.string());
  }
}

}  // namespace

void write_directory(const fs::path& target,
                     const std::vector<DirectoryEntry>& rows,
                     const std::function<bool()>& should_stop,
                     const std::vector<SourceProvenance>& provenance,
                     const RoutingTables& routing) {
  // A target ending in a slash has an empty file name and is refused before anything is created.
  const fs::path name = target.filename();
  if (name.empty()) throw OutputError("no file name in " + target.string());
  // Beside the target, so the rename stays within one file system and is
  // atomic; hidden, so a console's folder does not show it while it grows.
  const fs::path folder =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string hidden(".");
  hidden += name.string();
  hidden += ".";
  PendingFile pending(folder, hidden, "");

  write_rows(pending.path(), rows, provenance, routing, should_stop);
  // Synced after the database is closed and before the rename, so that the new name cannot reach
  // the disk ahead of the contents.
  pending.sync();

  struct stat existing;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. If stat
  // fails for whatever reason, 0644 is used.
  const mode_t mode =
      ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
  if (::chmod(pending.path().c_str(), mode) != 0) {
    throw OutputError("cannot set the permissions of " +
                      pending.path().string() + ": " + std::strerror(errno));
  }
  // The last point at which a stop leaves the old target in place.
  if (should_stop()) throw Interrupted();
  pending.place(target);
}

}  // namespace tessarin::directory_builder
