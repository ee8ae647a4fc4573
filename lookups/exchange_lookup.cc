/*
 * Answers which peering LAN holds an address or prefix, whose ports sit at an address and which
 * LANs lie inside a prefix, by queries on one SQLite connection. match() drives the rest:
 * holding() finds the LAN whose id visit_ports() needs, then visit_inside() lists LANs up to a
 * limit, and count_inside() runs only when that limit cut the list. The prepared statements are
 * reused between calls, so each method resets and binds its own before stepping it.
 */
#include "lookups/exchange_lookup.h"

#include "lookups/address_ranges.h"
#include "lookups/directory.h"

namespace tessarin {
namespace {

// Every statement reading LANs selects these, in this order; a LAN whose
// exchange row is missing still reads, with its name and place empty.
constexpr const char* kLanColumns =
    "SELECT p.prefix, p.first, p.bits, p.lan, p.exchange, e.name, e.city, "
    "e.country FROM exchange_prefixes p LEFT JOIN exchanges e ON e.id = "
    "p.exchange ";

}  // namespace

ExchangeLookup::ExchangeLookup(sqlite3* db) : db_(db) {
  // A few lengths in all (/22 to /24, /64 and the like): probing each is a
  // handful of point lookups, where a range scan would read every LAN below
  // the address.
  Statement lengths = prepare_directory_statement(
      db_, "SELECT DISTINCT bits FROM exchange_prefixes ORDER BY bits DESC");
  // Longest first is what lets holding() take its first hit as the most specific LAN. With no LANs
  // stored the list stays empty and holding() runs no query.
  while (step_directory(db_, lengths.get(), "read peering LANs")) {
    lengths_.push_back(sqlite3_column_int(lengths.get(), 0));
  }
  at_ = prepare_directory_statement(
      db_, std::string(kLanColumns) +
               "WHERE p.first = ?1 AND p.bits = ?2 ORDER BY p.lan LIMIT 1");
  ports_ = prepare_directory_statement(
      db_,
      "SELECT address, asn, lan, speed, route_server, operational FROM "
      "exchange_ports WHERE first = ?1 AND lan = ?2 ORDER BY asn");
}

// Prepared on first use, as the route lookup's are: most searches are of
// addresses alone, which never ask what lies inside them.
sqlite3_stmt* ExchangeLookup::inside_statement() {
  if (!inside_) {
    inside_ = prepare_directory_statement(
        db_, std::string(kLanColumns) +
                 "WHERE p.first BETWEEN ?1 AND ?2 AND p.bits > ?3 ORDER BY "
                 "p.first, p.bits, p.lan");
  }
  return inside_.get();
}

// Needs no join, since the exchange's name and place play no part in the count.
sqlite3_stmt* ExchangeLookup::count_statement() {
  if (!count_) {
    count_ = prepare_directory_statement(
        db_,
        "SELECT count(*) FROM exchange_prefixes WHERE first BETWEEN ?1 AND ?2 "
        "AND bits > ?3");
  }
  return count_.get();
}

// The column numbers follow the order of kLanColumns, so the two must change together.
void ExchangeLookup::read_lan(sqlite3_stmt* statement, PeeringLan& lan) {
  lan.prefix = column_string(statement, 0);
  lan.first = column_address(statement, 1);
  lan.bits = sqlite3_column_int(statement, 2);
  lan.lan = sqlite3_column_int64(statement, 3);
  lan.exchange.id = sqlite3_column_int64(statement, 4);
  lan.exchange.name = column_string(statement, 5);
  lan.exchange.city = column_string(statement, 6);
  lan.exchange.country = column_string(statement, 7);
}

std::optional<PeeringLan> ExchangeLookup::holding(const IpPrefix& term) {
  const int shortest = shortest_covering_bits(term.is_v4);
  sqlite3_stmt* statement = at_.get();
  ResetStatement reset_on_exit{statement};
  for (int bits : lengths_) {
    // A LAN longer than the term cannot hold all of it: with lengths 64 and 48 stored, a term of
    // 56 bits skips 64 and probes 48.
    if (bits > term.bits) continue;
    // Lengths only get shorter from here, so none of the rest can qualify either.
    if (bits < shortest) break;
    const Address16 first = prefix_of(term.first, bits).first;
    // SQLite refuses new bindings on a statement that has been stepped and not reset, as the
    // previous length left it.
    sqlite3_reset(statement);
    bind_address(db_, statement, 1, first);
    bind_bits(db_, statement, 2, bits);
    if (!step_directory(db_, statement, "read peering LANs")) continue;
    PeeringLan lan;
    read_lan(statement, lan);
    return lan;
  }
  return std::nullopt;
}

void ExchangeLookup::visit_ports(
    const Address16& address, int64_t lan,
    const std::function<bool(const ExchangePort&)>& visit) {
  sqlite3_stmt* statement = ports_.get();
  ResetStatement reset_on_exit{statement};
  sqlite3_reset(statement);
  bind_address(db_, statement, 1, address);
  if (const int code = sqlite3_bind_int64(statement, 2, lan);
      code != SQLITE_OK) {
    fail_directory(db_, code, "bind LAN");
  }
  // One object serves every row, with each field overwritten, so a visitor that keeps a port must
  // copy it.
  ExchangePort port;
  while (step_directory(db_, statement, "read exchange ports")) {
    port.address = column_string(statement, 0);
    port.asn = sqlite3_column_int64(statement, 1);
    port.lan = sqlite3_column_int64(statement, 2);
    port.speed = sqlite3_column_int64(statement, 3);
    port.route_server = sqlite3_column_int64(statement, 4) != 0;
    port.operational = sqlite3_column_int64(statement, 5) != 0;
    if (!visit(port)) return;
  }
}

void ExchangeLookup::visit_inside(
    const IpPrefix& term, const std::function<bool(const PeeringLan&)>& visit) {
  sqlite3_stmt* statement = inside_statement();
  ResetStatement reset_on_exit{statement};
  PeeringLan lan;
  for (const auto& [low, high] : ranges_inside(term)) {
    sqlite3_reset(statement);
    bind_address(db_, statement, 1, low);
    bind_address(db_, statement, 2, high);
    // Compared with a strict "greater than", so a LAN equal to the term is left to holding().
    bind_bits(db_, statement, 3, term.bits);
    while (step_directory(db_, statement, "read peering LANs")) {
      read_lan(statement, lan);
      if (!visit(lan)) return;
    }
  }
}

// Uses the same ranges and length condition as visit_inside(), which match() relies on when it
// subtracts the LANs listed from this total.
size_t ExchangeLookup::count_inside(const IpPrefix& term) {
  sqlite3_stmt* statement = count_statement();
  ResetStatement reset_on_exit{statement};
  size_t count = 0;
  for (const auto& [low, high] : ranges_inside(term)) {
    sqlite3_reset(statement);
    bind_address(db_, statement, 1, low);
    bind_address(db_, statement, 2, high);
    bind_bits(db_, statement, 3, term.bits);
    if (step_directory(db_, statement, "count peering LANs")) {
      count += static_cast<size_t>(sqlite3_column_int64(statement, 0));
    }
  }
  return count;
}

LanMatch ExchangeLookup::match(const IpPrefix& term, size_t max_inside) {
  LanMatch match;
  match.holding = holding(term);
  // Ports are looked up by address and LAN id together, so without a holding LAN there is nothing
  // to ask.
  if (match.holding && is_one_address(term)) {
    visit_ports(term.first, match.holding->lan, [&](const ExchangePort& port) {
      if (match.ports.size() < kMaxNamedPorts) {
        match.ports.push_back(port);
      } else {
        ++match.ports_left_out;
      }
      // Goes on past the limit so that the rest are counted: 12 ports give 10 named and 2 left
      // out.
      return true;
    });
  }
  if (term.is_address) return match;
  bool named_all = true;
  visit_inside(term, [&](const PeeringLan& lan) {
    // Tested before adding, so only a LAN beyond the limit clears `named_all`. With a limit of
    // 100, exactly 100 LANs need no count; with 130, the visit stops at the 101st and 30 are
    // reported left out.
    if (match.inside.size() == max_inside) {
      named_all = false;
      return false;
    }
    match.inside.push_back(lan);
    return true;
  });
  if (!named_all) {
    match.inside_left_out = count_inside(term) - match.inside.size();
  }
  return match;
}

}  // namespace tessarin
