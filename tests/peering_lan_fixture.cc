#include "tests/peering_lan_fixture.h"

#include <optional>
#include <stdexcept>

#include "base/exchanges_table.h"
#include "base/ip_prefix.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

// `text` as SQL text, quotes doubled.
std::string sql_text(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

IpPrefix read_prefix(const std::string& text) {
  const std::optional<IpPrefix> prefix = parse_ip_prefix(text);
  if (!prefix) throw std::runtime_error("not an address or prefix: " + text);
  return *prefix;
}

std::string sql_blob(const Address16& address) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string blob = "X'";
  for (unsigned char byte : address) {
    blob += kDigits[byte >> 4];
    blob += kDigits[byte & 15];
  }
  return blob + "'";
}

}  // namespace

void write_exchanges(const std::filesystem::path& path,
                     const std::vector<ExchangeLine>& exchanges,
                     const std::vector<LanLine>& lans,
                     const std::vector<PortLine>& ports) {
  std::string sql = "BEGIN;";
  sql.append(kCreateExchangesTable).append(";");
  sql.append(kCreateExchangePrefixesTable).append(";");
  sql.append(kCreateExchangePortsTable).append(";");
  sql.append(kCreateExchangePortsIndex).append(";");
  for (const ExchangeLine& exchange : exchanges) {
    sql += "INSERT INTO exchanges VALUES (" + std::to_string(exchange.id) +
           ", " + sql_text(exchange.name) + ", " + sql_text(exchange.city) +
           ", " + sql_text(exchange.country) + ");";
  }
  for (const LanLine& lan : lans) {
    const IpPrefix prefix = read_prefix(lan.prefix);
    sql += "INSERT INTO exchange_prefixes VALUES (" + sql_text(lan.prefix) +
           ", " + sql_blob(prefix.first) + ", " + std::to_string(prefix.bits) +
           ", " + std::to_string(lan.exchange) + ", " +
           std::to_string(lan.lan) + ");";
  }
  for (const PortLine& port : ports) {
    const IpPrefix address = read_prefix(port.address);
    sql += "INSERT INTO exchange_ports VALUES (" + sql_text(port.address) +
           ", " + sql_blob(address.first) + ", " +
           std::to_string(port.exchange) + ", " + std::to_string(port.lan) +
           ", " + std::to_string(port.asn) + ", " + std::to_string(port.speed) +
           ", " + (port.route_server ? "1" : "0") + ", " +
           (port.operational ? "1" : "0") + ");";
  }
  sql += "COMMIT;";
  run_sql(path, sql);
}

}  // namespace tessarin::testing
