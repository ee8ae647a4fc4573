// Longest-prefix matches and more-specific routes on the directory's
// `routes` table (base/routes_table.h), one connection and one set of
// prepared statements for every term of a search.
#ifndef TESSARIN_LOOKUPS_ROUTE_LOOKUP_H_
#define TESSARIN_LOOKUPS_ROUTE_LOOKUP_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"

namespace tessarin {

// The most routes listed inside one prefix term; the rest are only counted.
inline constexpr size_t kMaxMoreSpecifics = 10000;

// One origin of a route and how many route-collector peers see the route
// from it.
struct RouteOrigin {
  int64_t origin = 0;
  int64_t peers = 0;
};

// One announced prefix with every origin stored for it, in ascending order.
struct AnnouncedRoute {
  std::string prefix;  // as the routing data writes it
  std::vector<RouteOrigin> origins;
};

// What one term matched.
struct TermMatch {
  // The most specific route covering the whole term, if any.
  std::optional<AnnouncedRoute> covering;
  // Prefix terms only: the routes inside the term, longer than it, in
  // address order, up to the limit asked for.
  std::vector<AnnouncedRoute> more_specifics;
  // Routes inside the term beyond that limit, counted and left out.
  size_t more_specifics_left_out = 0;
};

// True when the connection's directory has a `routes` table. Throws Failure
// on an engine failure.
bool has_routes_table(sqlite3* db);

class RouteLookup {
 public:
  // Prepares the lookups on `db`, which must have a `routes` table and must
  // outlive this object. The lengths probed are those of `route_lengths`,
  // or every length when that table is missing. Throws Failure on an
  // engine failure.
  explicit RouteLookup(sqlite3* db);

  // The routes that cover and (for a prefix) lie inside `term`: the most
  // specific covering route is the longest stored length up to the term's
  // own with a row at the term's first address cut to that length; an IPv4
  // term is only covered by IPv4 routes, and holds no IPv6 route. At most
  // `max_more_specifics` routes inside are listed, the rest counted. Throws
  // Failure on an engine failure.
  TermMatch match(const IpPrefix& term, size_t max_more_specifics);

 private:
  std::optional<AnnouncedRoute> covering_route(const IpPrefix& term);
  int longest_possible_cover(const IpPrefix& term);
  void add_more_specifics(const IpPrefix& term, size_t limit, TermMatch& match);

  sqlite3* db_;
  std::vector<int> lengths_;  // longest first
  Statement at_;              // the rows of one (first, bits)
  Statement before_;          // the greatest first at or below an address
  Statement inside_;          // the rows of a range of first, longer bits
};

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ROUTE_LOOKUP_H_
