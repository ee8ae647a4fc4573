#include "lookups/as_walk.h"

#include <array>
#include <utility>

#include "base/ip_prefix.h"
#include "lookups/address_ranges.h"
#include "lookups/directory.h"
#include "lookups/exchange_facts.h"
#include "lookups/route_lookup.h"
#include "lookups/vrp_lookup.h"

namespace tessarin {
namespace {

void bind_number(sqlite3* db, sqlite3_stmt* statement, int index,
                 int64_t value) {
  const int code = sqlite3_bind_int64(statement, index, value);
  if (code != SQLITE_OK) fail_directory(db, code, "bind ASN");
}

// The ranges of `first` that hold each family, IPv4 first: the block
// IPv4 is mapped into (::ffff:0:0/96), then the IPv6 addresses below it and
// those above it. No IPv6 route starts inside the block: its host bits
// would have to be set.
using FirstRange = std::pair<Address16, Address16>;
std::array<FirstRange, 3> family_ranges() {
  Address16 v4_first{};  // ::ffff:0.0.0.0
  Address16 v4_last{};   // ::ffff:255.255.255.255
  Address16 below{};     // ::fffe:ffff:ffff, the last before the block
  Address16 above{};     // ::1:0:0:0, the first after it
  Address16 lowest{};
  Address16 highest{};
  for (int i = 10; i < 12; ++i) v4_first[i] = 0xff;
  for (int i = 10; i < 16; ++i) v4_last[i] = below[i] = 0xff;
  below[11] = 0xfe;
  above[9] = 1;
  highest.fill(0xff);
  return {FirstRange{v4_first, v4_last}, FirstRange{lowest, below},
          FirstRange{above, highest}};
}

}  // namespace

AsWalk::AsWalk(const std::string& db_file)
    : db_(open_directory_for_reading(db_file)),
      rows_(std::make_unique<OriginRowReader>(db_.get())) {
  sqlite3* db = db_.get();
  has_links_ = has_table(db, "links") && has_table(db, "link_counts");
  has_routes_ = has_routes_table(db);
  has_vrps_ = has_routes_ && has_vrps_table(db);
  has_exchanges_ = has_exchange_tables(db);
  if (!has_links_) return;
  counts_ = prepare_directory_statement(
      db,
      "SELECT providers, customers, peer_networks, customer_cone "
      "FROM link_counts WHERE asn = ?1");
  // Every neighbour of the relation is sorted, however few are listed: the
  // order is by cone, which no index holds. Bounded by the AS's degree.
  neighbours_ = prepare_directory_statement(
      db,
      "SELECT links.neighbour, links.source, "
      "coalesce(link_counts.customer_cone, 1) AS cone "
      "FROM links LEFT JOIN link_counts ON link_counts.asn = links.neighbour "
      "WHERE links.asn = ?1 AND links.relation = ?2 "
      "ORDER BY cone DESC, links.neighbour");
}

AsWalk::~AsWalk() = default;

LinkCounts AsWalk::counts(uint32_t asn) {
  LinkCounts counts;
  if (!has_links_) return counts;
  sqlite3* db = db_.get();
  sqlite3_stmt* statement = counts_.get();
  sqlite3_reset(statement);
  bind_number(db, statement, 1, asn);
  if (step_directory(db, statement, "read link counts")) {
    counts.providers = sqlite3_column_int64(statement, 0);
    counts.customers = sqlite3_column_int64(statement, 1);
    counts.peer_networks = sqlite3_column_int64(statement, 2);
    counts.customer_cone = sqlite3_column_int64(statement, 3);
  }
  sqlite3_reset(statement);
  return counts;
}

uint64_t AsWalk::walk_neighbours(
    uint32_t asn, std::string_view relation, uint64_t listed,
    const std::function<void(const Neighbour&)>& visit) {
  if (!has_links_) return 0;
  sqlite3* db = db_.get();
  sqlite3_stmt* statement = neighbours_.get();
  sqlite3_reset(statement);
  bind_number(db, statement, 1, asn);
  if (const int code =
          sqlite3_bind_text(statement, 2, relation.data(),
                            static_cast<int>(relation.size()), SQLITE_STATIC);
      code != SQLITE_OK) {
    fail_directory(db, code, "bind relation");
  }
  ResetStatement reset_after{statement};
  uint64_t total = 0;
  Neighbour neighbour;
  while (step_directory(db, statement, "read links")) {
    if (total++ >= listed) continue;
    neighbour.asn = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
    neighbour.source = column_string(statement, 1);
    neighbour.customer_cone = sqlite3_column_int64(statement, 2);
    neighbour.row = rows_->find(neighbour.asn);
    visit(neighbour);
  }
  return total;
}

uint64_t AsWalk::walk_routes(uint32_t asn, uint64_t listed,
                             const std::function<void(const AsRoute&)>& visit) {
  if (!has_routes_) return 0;
  sqlite3* db = db_.get();
  if (!routes_) {
    // The key (first, bits, origin) gives each family's address order; an
    // index on origin holds the key after it, so it gives the same order
    // without a sort.
    routes_ = prepare_directory_statement(
        db, std::string("SELECT prefix, peers, ") +
                (has_rpki_column(db) ? "rpki" : "NULL") +
                " FROM routes WHERE origin = ?1 AND first BETWEEN ?2 AND ?3 "
                "ORDER BY first, bits");
  }
  sqlite3_stmt* statement = routes_.get();
  ResetStatement reset_after{statement};
  static const std::array<FirstRange, 3> kRanges = family_ranges();
  uint64_t total = 0;
  AsRoute route;
  for (const FirstRange& range : kRanges) {
    sqlite3_reset(statement);
    bind_number(db, statement, 1, asn);
    bind_address(db, statement, 2, range.first);
    bind_address(db, statement, 3, range.second);
    while (step_directory(db, statement, "read routes")) {
      if (total++ >= listed) continue;
      route.prefix = column_string(statement, 0);
      route.peers = sqlite3_column_int64(statement, 1);
      route.rpki = column_string(statement, 2);
      visit(route);
    }
  }
  return total;
}

PortCounts AsWalk::walk_ports(uint32_t asn, uint64_t listed,
                              const std::function<void(const AsPort&)>& visit) {
  PortCounts counts;
  if (!has_exchanges_) return counts;
  sqlite3* db = db_.get();
  if (!ports_) {
    // Found through exchange_ports_by_asn and sorted: an AS has at most a
    // few thousand ports. The left join keeps a port whose exchange the
    // directory lacks; the builder writes none, but it is still a port.
    // IPv4 addresses are stored mapped into ::ffff:0:0/96, so their first
    // twelve bytes tell the families apart.
    ports_ = prepare_directory_statement(
        db,
        "SELECT p.exchange, e.name, e.city, e.country, p.lan, p.address, "
        "p.speed, p.route_server, p.operational "
        "FROM exchange_ports AS p LEFT JOIN exchanges AS e "
        "ON e.id = p.exchange WHERE p.asn = ?1 "
        "ORDER BY e.name COLLATE NOCASE, e.name, p.exchange, p.lan, "
        "substr(p.first, 1, 12) <> X'00000000000000000000FFFF', p.first");
  }
  sqlite3_stmt* statement = ports_.get();
  sqlite3_reset(statement);
  bind_number(db, statement, 1, asn);
  ResetStatement reset_after{statement};
  AsPort port;
  int64_t last_exchange = 0;
  while (step_directory(db, statement, "read exchange ports")) {
    // The order keeps each exchange's ports together: a change of id is a
    // new exchange, counted past the listed ports too.
    const int64_t exchange = sqlite3_column_int64(statement, 0);
    const bool new_exchange = counts.ports == 0 || exchange != last_exchange;
    last_exchange = exchange;
    if (new_exchange) ++counts.exchanges;
    if (counts.ports++ >= listed) continue;
    if (new_exchange) {
      port.exchange.id = exchange;
      port.exchange.name = column_string(statement, 1);
      port.exchange.city = column_string(statement, 2);
      port.exchange.country = column_string(statement, 3);
    }
    port.port.asn = asn;
    port.port.lan = sqlite3_column_int64(statement, 4);
    port.port.address = column_string(statement, 5);
    port.port.speed = sqlite3_column_int64(statement, 6);
    port.port.route_server = sqlite3_column_int64(statement, 7) != 0;
    port.port.operational = sqlite3_column_int64(statement, 8) != 0;
    visit(port);
  }
  return counts;
}

std::vector<DataAge> AsWalk::ages() { return read_data_ages(db_.get()); }

}  // namespace tessarin
