/*
 * Writes a finished ExchangeSet into SQLite: the tables, then exchanges, LAN prefixes and ports,
 * then the index over the ports. Each table has one prepared insert that is bound, stepped and
 * reset for every row. No transaction is opened or closed here, so when a refusal or a stop throws
 * midway, undoing the rows already written is up to the caller.
 */
#include "directory_builder/exchanges_writer.h"

#include <string>

#include "base/exchanges_table.h"
#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"
#include "directory_builder/record.h"
#include "directory_builder/table_writing.h"

namespace tessarin::directory_builder {
namespace {

// Between two looks at `should_stop`, as for the links.
constexpr size_t kStopStride = 4096;

constexpr std::string_view kSubject = "the exchanges";

// An insert returns no rows, so SQLITE_DONE is its only success. The reset readies the statement
// for the next row but keeps its bindings: a parameter left unbound would silently carry the
// previous row's value.
void step(sqlite3* db, sqlite3_stmt* row, const std::string& what) {
  if (sqlite3_step(row) != SQLITE_DONE) fail_writing(db, kSubject, what);
  sqlite3_reset(row);
}

// SQLITE_TRANSIENT: the texts are made per row and gone before the step.
void bind_text(sqlite3_stmt* row, int index, const std::string& text) {
  sqlite3_bind_text(row, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

// SQLITE_STATIC makes SQLite read the bytes in place, so `first` must stay put and unchanged until
// the step. It lies in the ExchangeSet, which outlasts the loops; a temporary would not do.
void bind_first(sqlite3_stmt* row, int index, const Address16& first) {
  sqlite3_bind_blob(row, index, first.data(), static_cast<int>(first.size()),
                    SQLITE_STATIC);
}

}  // namespace

void write_exchanges(sqlite3* db, const ExchangeSet& exchanges,
                     const std::function<bool()>& should_stop) {
  exec_writing(db, kSubject, kCreateExchangesTable);
  exec_writing(db, kSubject, kCreateExchangePrefixesTable);
  exec_writing(db, kSubject, kCreateExchangePortsTable);

  // In key order every row lands at the end of its table's B-tree, as the
  // routes' do (routes_writer.cc).
  size_t written = 0;
  // The count runs on through all three loops, so the question comes at rows 4096, 8192 and so on
  // of the whole, not of each table.
  const auto tick = [&] {
    if (++written % kStopStride == 0 && should_stop()) throw Interrupted();
  };
  Statement insert_exchange = prepare_writing(
      db, kSubject,
      "INSERT INTO exchanges (id, name, city, country) VALUES (?, ?, ?, ?)");
  // Borrowed from the Statement, which keeps ownership; the same pointer is turned to the next
  // insert further down.
  sqlite3_stmt* row = insert_exchange.get();
  for (const StoredExchange& exchange : exchanges.exchanges()) {
    tick();
    // Bound as 64 bits because ids are unsigned 32-bit: as an int, a value above 2147483647 would
    // turn negative.
    sqlite3_bind_int64(row, 1, exchange.id);
    bind_text(row, 2, exchange.name);
    bind_text(row, 3, exchange.city);
    bind_text(row, 4, exchange.country);
    step(db, row, "exchange " + std::to_string(exchange.id));
  }

  Statement insert_prefix = prepare_writing(
      db, kSubject,
      "INSERT INTO exchange_prefixes (prefix, first, bits, exchange, lan) "
      "VALUES (?, ?, ?, ?, ?)");
  row = insert_prefix.get();
  for (const StoredLanPrefix& prefix : exchanges.prefixes()) {
    tick();
    // Kept in a variable because it serves twice, as the column's value and in the error message.
    const std::string text = ip_prefix_text(prefix.prefix);
    bind_text(row, 1, text);
    bind_first(row, 2, prefix.prefix.first);
    sqlite3_bind_int(row, 3, prefix.prefix.bits);
    sqlite3_bind_int64(row, 4, prefix.exchange);
    sqlite3_bind_int64(row, 5, prefix.lan);
    step(db, row, "LAN prefix " + text);
  }

  Statement insert_port = prepare_writing(
      db, kSubject,
      "INSERT INTO exchange_ports (address, first, exchange, lan, asn, speed, "
      "route_server, operational) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  row = insert_port.get();
  for (const StoredPort& port : exchanges.ports()) {
    tick();
    const std::string text = ip_prefix_text(port.address);
    bind_text(row, 1, text);
    bind_first(row, 2, port.address.first);
    sqlite3_bind_int64(row, 3, port.exchange);
    sqlite3_bind_int64(row, 4, port.lan);
    sqlite3_bind_int64(row, 5, port.asn);
    // SQLite's integers are signed, so the cast keeps values up to 2^63 - 1 as they are.
    sqlite3_bind_int64(row, 6, static_cast<sqlite3_int64>(port.speed));
    // SQLite has no boolean type of its own; flags are stored as 0 or 1.
    sqlite3_bind_int(row, 7, port.route_server ? 1 : 0);
    sqlite3_bind_int(row, 8, port.operational ? 1 : 0);
    step(db, row, "port " + text + " of AS" + std::to_string(port.asn));
  }
  // After the rows: one sort builds it, instead of an insert per row.
  exec_writing(db, kSubject, kCreateExchangePortsIndex);
}

}  // namespace tessarin::directory_builder
