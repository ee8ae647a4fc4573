#include "tests/exchange_ports_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

#include "base/exchanges_table.h"
#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

void check(sqlite3* db, int code) {
  if (code != SQLITE_OK && code != SQLITE_DONE) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

IpPrefix parsed(const std::string& text) {
  const std::optional<IpPrefix> prefix = parse_ip_prefix(text);
  if (!prefix) throw std::runtime_error("not an address or prefix: " + text);
  return *prefix;
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(),
                    static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void step(sqlite3* db, sqlite3_stmt* statement) {
  check(db, sqlite3_step(statement));
  sqlite3_reset(statement);
}

}  // namespace

std::vector<PortLine> ports_of(int64_t asn, int64_t exchange, int64_t lan,
                               int count) {
  std::vector<PortLine> ports;
  for (int i = 1; i <= count; ++i) {
    ports.push_back(
        {exchange, lan, asn,
         "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256)});
  }
  return ports;
}

void write_exchanges(const std::filesystem::path& path,
                     const std::vector<ExchangeLine>& exchanges,
                     const std::vector<LanPrefixLine>& prefixes,
                     const std::vector<PortLine>& ports) {
  run_sql(path, std::string(kCreateExchangesTable) + ";" +
                    std::string(kCreateExchangePrefixesTable) + ";" +
                    std::string(kCreateExchangePortsTable) + ";" +
                    std::string(kCreateExchangePortsIndex) + ";");
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  Connection db(raw);
  Statement exchange = prepare(db.get(),
                               "INSERT INTO exchanges (id, name, city, "
                               "country) VALUES (?1, ?2, ?3, ?4)");
  Statement prefix = prepare(db.get(),
                             "INSERT INTO exchange_prefixes (prefix, first, "
                             "bits, exchange, lan) VALUES (?1, ?2, ?3, ?4, "
                             "?5)");
  Statement port = prepare(
      db.get(),
      "INSERT INTO exchange_ports (address, first, exchange, lan, asn, speed, "
      "route_server, operational) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!exchange || !prefix || !port) {
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr));
  for (const ExchangeLine& line : exchanges) {
    sqlite3_bind_int64(exchange.get(), 1, line.id);
    bind_text(exchange.get(), 2, line.name);
    bind_text(exchange.get(), 3, line.city);
    bind_text(exchange.get(), 4, line.country);
    step(db.get(), exchange.get());
  }
  for (const LanPrefixLine& line : prefixes) {
    const IpPrefix lan = parsed(line.prefix);
    bind_text(prefix.get(), 1, ip_prefix_text(lan));
    sqlite3_bind_blob(prefix.get(), 2, lan.first.data(), 16, SQLITE_TRANSIENT);
    sqlite3_bind_int(prefix.get(), 3, lan.bits);
    sqlite3_bind_int64(prefix.get(), 4, line.exchange);
    sqlite3_bind_int64(prefix.get(), 5, line.lan);
    step(db.get(), prefix.get());
  }
  for (const PortLine& line : ports) {
    const IpPrefix address = parsed(line.address);
    bind_text(port.get(), 1, ip_prefix_text(address));
    sqlite3_bind_blob(port.get(), 2, address.first.data(), 16,
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(port.get(), 3, line.exchange);
    sqlite3_bind_int64(port.get(), 4, line.lan);
    sqlite3_bind_int64(port.get(), 5, line.asn);
    sqlite3_bind_int64(port.get(), 6, line.speed);
    sqlite3_bind_int(port.get(), 7, line.route_server ? 1 : 0);
    sqlite3_bind_int(port.get(), 8, line.operational ? 1 : 0);
    step(db.get(), port.get());
  }
  // The count the builder adds to every row, from the row's ASN however it
  // is stored ("AS64500", "as64502", 64501).
  check(db.get(),
        sqlite3_exec(db.get(),
                     "ALTER TABLE asn ADD COLUMN exchanges; "
                     "UPDATE asn SET exchanges = (SELECT count(DISTINCT "
                     "exchange) FROM exchange_ports WHERE exchange_ports.asn "
                     "= CAST(ltrim(lower(asn.asn), 'as') AS INTEGER))",
                     nullptr, nullptr, nullptr));
  check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
}

}  // namespace tessarin::testing
