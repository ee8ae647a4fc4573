// Longest-prefix matches and more-specific routes on the directory's
// `routes` table (base/routes_table.h), one connection and one set of
// prepared statements for every term of a search.
#ifndef TESSARIN_LOOKUPS_ROUTE_LOOKUP_H_
#define TESSARIN_LOOKUPS_ROUTE_LOOKUP_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"
#include "lookups/vrp_lookup.h"

namespace tessarin {

// The most routes listed inside the prefix terms of one page, all terms
// together; the rest are only counted.
inline constexpr size_t kMaxListedRoutes = 10000;

// One origin of a route and how many route-collector peers see the route
// from it.
struct RouteOrigin {
  int64_t origin = 0;
  int64_t peers = 0;
  // The route's origin validation state from this origin, as stored
  // ("valid", base/rpki_table.h); empty where the directory holds none.
  std::string rpki;
};

// One announced prefix with every origin stored for it, in ascending order.
struct AnnouncedRoute {
  std::string prefix;  // as the routing data writes it
  Address16 first{};   // the routes table's lookup columns
  int bits = 0;
  std::vector<RouteOrigin> origins;
  // The VRPs covering it, where the address search names them: for a route
  // that some origin announces invalidly, in a directory with VRPs.
  std::vector<Roa> roas;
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

// True when its `routes` has the column of validation states, which
// directories built before it lack. Throws Failure on an engine failure.
bool has_rpki_column(sqlite3* db);

// True when its table `table` has a column `column`, letter case aside.
// Throws Failure on an engine failure.
bool has_column(sqlite3* db, std::string_view table, std::string_view column);

// True when it has a table `table_name`, letter case aside. Throws Failure
// on an engine failure.
bool has_table(sqlite3* db, std::string_view table_name);

class RouteLookup {
 public:
  // Prepares the lookups on `db`, which must have a `routes` table and must
  // outlive this object. The lengths probed are those of `route_lengths`,
  // or every length when that table is missing. Throws Failure on an
  // engine failure.
  explicit RouteLookup(sqlite3* db);

  // The most specific route covering the whole of `term`: the longest
  // stored length up to the term's own with a row at the term's first
  // address cut to that length. An IPv4 term is only covered by IPv4
  // routes. Throws Failure on an engine failure.
  std::optional<AnnouncedRoute> covering_route(const IpPrefix& term);

  // Calls `visit` with each route inside `term` (longer than it), whole with
  // its origins, in address order, until `visit` returns false. An IPv6 term
  // holds no IPv4 route. Only one route is held at a time. Throws Failure on
  // an engine failure, and what `visit` throws, leaving the lookup usable.
  void visit_inside(const IpPrefix& term,
                    const std::function<bool(const AnnouncedRoute&)>& visit);

  // How many routes lie inside `term`, as visit_inside would visit; counted
  // once per distinct term for the life of this object. Throws Failure on an
  // engine failure.
  size_t count_inside(const IpPrefix& term);

  // The covering route of `term` and, for a prefix, the first
  // `max_more_specifics` routes inside it, the rest counted.
  TermMatch match(const IpPrefix& term, size_t max_more_specifics);

 private:
  int longest_possible_cover(const IpPrefix& term);
  sqlite3_stmt* inside_statement();
  sqlite3_stmt* count_statement();

  sqlite3* db_;
  std::vector<int> lengths_;  // longest first
  std::string columns_;       // those a route's rows are read with
  Statement at_;              // the rows of one (first, bits)
  Statement before_;          // the greatest first at or below an address
  Statement inside_;  // the rows of a range of first, longer bits; lazily
  Statement count_;   // the routes of a range of first, longer bits; lazily
  std::map<std::pair<Address16, int>, size_t> counted_;
};

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ROUTE_LOOKUP_H_
