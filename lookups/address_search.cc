#include "lookups/address_search.h"

#include <algorithm>
#include <optional>

#include "base/rpki_table.h"
#include "lookups/directory.h"
#include "lookups/vrp_lookup.h"

namespace tessarin {
namespace {

bool has_invalid_origin(const AnnouncedRoute& route) {
  for (const RouteOrigin& origin : route.origins) {
    const std::optional<RpkiState> state = rpki_state_of(origin.rpki);
    if (state == RpkiState::kInvalidLength ||
        state == RpkiState::kInvalidOrigin) {
      return true;
    }
  }
  return false;
}

// The VRPs that say why a route is invalid. Those covering the term cover
// the route that covers the term as well, so its own are among them and
// need no lookup; a route inside the term needs its own.
void add_route_roas(VrpLookup& vrps, TermRoutes& found) {
  if (found.match.covering && has_invalid_origin(*found.match.covering)) {
    for (const Roa& roa : found.roas) {
      if (roa.bits <= found.match.covering->bits) {
        found.match.covering->roas.push_back(roa);
      }
    }
  }
  for (AnnouncedRoute& route : found.match.more_specifics) {
    if (!has_invalid_origin(route)) continue;
    IpPrefix prefix;
    prefix.first = route.first;
    prefix.bits = route.bits;
    prefix.is_v4 = found.term->prefix.is_v4;
    route.roas = vrps.covering(prefix);
  }
}

void collect_origins(const AnnouncedRoute& route,
                     std::vector<int64_t>& origins) {
  for (const RouteOrigin& origin : route.origins) {
    origins.push_back(origin.origin);
  }
}

}  // namespace

AddressSearch search_addresses(const std::vector<AddressTerm>& terms,
                               size_t max_listed_routes,
                               const std::string& db_file) {
  AddressSearch search;
  Connection db = open_directory_for_reading(db_file);
  if (!has_routes_table(db.get())) {
    search.has_routes = false;
    return search;
  }
  RouteLookup lookup(db.get());
  search.has_vrps = has_vrps_table(db.get());
  search.ages = read_data_ages(db.get());
  std::optional<VrpLookup> vrps;
  if (search.has_vrps) vrps.emplace(db.get());
  search.has_exchanges = has_exchange_tables(db.get());
  std::optional<ExchangeLookup> exchanges;
  if (search.has_exchanges) exchanges.emplace(db.get());
  search.terms.reserve(terms.size());
  // One budget for the whole search, spent in term order: once it is gone
  // the later terms' routes are only counted, so that the page stays small
  // however many wide prefixes are asked about.
  size_t left_to_list = max_listed_routes;
  size_t lans_left_to_name = kMaxNamedLans;
  for (const AddressTerm& term : terms) {
    TermRoutes found{&term, lookup.match(term.prefix, left_to_list), {}, {}};
    left_to_list -= found.match.more_specifics.size();
    if (vrps) {
      found.roas = vrps->covering(term.prefix);
      add_route_roas(*vrps, found);
    }
    if (found.match.more_specifics_left_out > 0) search.routes_left_out = true;
    if (exchanges) {
      found.lans = exchanges->match(
          term.prefix, std::min(lans_left_to_name, kMaxNamedLansPerTerm));
      lans_left_to_name -= found.lans.inside.size();
      if (found.lans.inside_left_out > 0) search.lans_left_out = true;
      for (const ExchangePort& port : found.lans.ports) {
        search.origins.push_back(port.asn);
      }
    }
    if (found.match.covering) {
      collect_origins(*found.match.covering, search.origins);
    }
    for (const AnnouncedRoute& route : found.match.more_specifics) {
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
