#include "lookups/address_search.h"

#include <algorithm>

#include "lookups/directory.h"

namespace tessarin {
namespace {

void collect_origins(const Route& route, std::vector<int64_t>& origins) {
  for (const RouteOrigin& origin : route.origins) {
    origins.push_back(origin.origin);
  }
}

}  // namespace

AddressSearch search_addresses(const std::vector<AddressTerm>& terms,
                               size_t max_more_specifics,
                               const std::string& db_file) {
  AddressSearch search;
  Connection db = open_directory_for_reading(db_file);
  if (!has_routes_table(db.get())) {
    search.has_routes = false;
    return search;
  }
  RouteLookup lookup(db.get());
  search.terms.reserve(terms.size());
  for (const AddressTerm& term : terms) {
    TermRoutes found{&term, lookup.match(term.prefix, max_more_specifics)};
    if (found.match.covering) {
      collect_origins(*found.match.covering, search.origins);
    }
    for (const Route& route : found.match.more_specifics) {
      collect_origins(route, search.origins);
    }
    search.terms.push_back(std::move(found));
  }
  std::sort(search.origins.begin(), search.origins.end());
  search.origins.erase(
      std::unique(search.origins.begin(), search.origins.end()),
      search.origins.end());
  search.origin_rows = find_origin_rows(db.get(), search.origins);
  return search;
}

const DirectoryRow& origin_row(const AddressSearch& search, int64_t origin) {
  const auto it =
      std::lower_bound(search.origins.begin(), search.origins.end(), origin);
  return search.origin_rows
      .rows[static_cast<size_t>(it - search.origins.begin())];
}

}  // namespace tessarin
