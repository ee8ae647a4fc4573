// The address search's questions of the exchange tables
// (base/exchanges_table.h): which peering LAN holds a term, whose port an
// address is, and which LANs lie inside a prefix; one connection and one
// set of prepared statements for every term of a search.
#ifndef TESSARIN_LOOKUPS_EXCHANGE_LOOKUP_H_
#define TESSARIN_LOOKUPS_EXCHANGE_LOOKUP_H_

#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"
#include "lookups/exchange_facts.h"

namespace tessarin {

// The most peering LANs named inside one prefix term on the page, and in
// all terms of one page together, and the most members named at one
// address (one, but for a directory that says otherwise); the rest are
// counted.
inline constexpr size_t kMaxNamedLansPerTerm = 100;
inline constexpr size_t kMaxNamedLans = 1000;
inline constexpr size_t kMaxNamedPorts = 10;

// One peering LAN prefix and the exchange that runs its LAN.
struct PeeringLan {
  std::string prefix;  // as stored, in its family's usual text
  Address16 first{};   // the lookup columns, as routes has them
  int bits = 0;
  int64_t lan = 0;
  Exchange exchange;  // its name and place empty if the row is missing
};

// What one term met in the exchange tables.
struct LanMatch {
  // The most specific peering LAN prefix holding the whole term, if any.
  std::optional<PeeringLan> holding;
  // For a term of one address (written without a length, or of full
  // length) inside `holding`: the ports at that address on its LAN, by
  // member ASN, at most kMaxNamedPorts, and how many more there are.
  std::vector<ExchangePort> ports;
  size_t ports_left_out = 0;
  // Prefix terms only: the LAN prefixes inside the term, longer than it,
  // in address order, up to the limit asked for.
  std::vector<PeeringLan> inside;
  // Those beyond that limit, counted and left out.
  size_t inside_left_out = 0;
};

class ExchangeLookup {
 public:
  // Prepares the lookups on `db`, which must have the exchange tables
  // (has_exchange_tables) and outlive this object. Throws Failure on an
  // engine failure.
  explicit ExchangeLookup(sqlite3* db);

  // The most specific LAN prefix holding the whole of `term`: the longest
  // stored length up to the term's own with a row at the term's first
  // address cut to that length; an IPv4 term is held by IPv4 prefixes
  // only. Where two LANs share that prefix, the lower LAN id. Throws
  // Failure on an engine failure.
  std::optional<PeeringLan> holding(const IpPrefix& term);

  // Calls `visit` with each port at `address` (the first address of a
  // term) on LAN `lan`, ascending by member ASN, until it returns false.
  // Throws Failure on an engine failure, and what `visit` throws, leaving
  // the lookup usable.
  void visit_ports(const Address16& address, int64_t lan,
                   const std::function<bool(const ExchangePort&)>& visit);

  // Calls `visit` with each LAN prefix inside `term` (longer than it), in
  // address order (then length, then LAN id), until it returns false. An
  // IPv6 term holds no IPv4 prefix. Throws Failure on an engine failure,
  // and what `visit` throws, leaving the lookup usable.
  void visit_inside(const IpPrefix& term,
                    const std::function<bool(const PeeringLan&)>& visit);

  // Everything `term` meets, naming at most `max_inside` LAN prefixes
  // inside it and counting the rest.
  LanMatch match(const IpPrefix& term, size_t max_inside);

 private:
  size_t count_inside(const IpPrefix& term);
  sqlite3_stmt* inside_statement();
  sqlite3_stmt* count_statement();
  void read_lan(sqlite3_stmt* statement, PeeringLan& lan);

  sqlite3* db_;
  std::vector<int> lengths_;  // the stored lengths, longest first
  Statement at_;              // the LANs of one (first, bits)
  Statement ports_;           // the ports of one (first, lan)
  Statement inside_;  // the LANs of a range of first, longer bits; lazily
  Statement count_;   // how many there are; lazily
};

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_EXCHANGE_LOOKUP_H_
