/*
 * Streams the routes and peering LANs that a term meets to a callback, over one open directory
 * connection. The constructor creates only the readers whose tables exist, and a null pointer
 * marks an absent one. walk uses lookup_ unchecked, so callers must ask has_routes first, whereas
 * walk_lans checks exchanges_ itself and returns 0.
 */
#include "lookups/address_walk.h"

#include <algorithm>

#include "lookups/directory.h"

namespace tessarin {

AddressWalk::AddressWalk(const std::string& db_file)
    : db_(open_directory_for_reading(db_file)) {
  // Leaves rows_ null as well, so columns() and origin_row() may not be called on such a
  // directory.
  if (!has_routes_table(db_.get())) return;
  lookup_ = std::make_unique<RouteLookup>(db_.get());
  if (has_exchange_tables(db_.get())) {
    exchanges_ = std::make_unique<ExchangeLookup>(db_.get());
  }
  rows_ = std::make_unique<OriginRowReader>(db_.get());
}

size_t AddressWalk::walk(
    const IpPrefix& term,
    const std::function<void(const AnnouncedRoute&)>& visit) {
  size_t visited = 0;
  if (std::optional<AnnouncedRoute> covering = lookup_->covering_route(term)) {
    visit(*covering);
    ++visited;
  }
  if (term.is_address) return visited;
  lookup_->visit_inside(term, [&](const AnnouncedRoute& route) {
    visit(route);
    ++visited;
    return true;
  });
  return visited;
}

size_t AddressWalk::walk_lans(
    const IpPrefix& term,
    const std::function<void(const PeeringLan&, const ExchangePort*)>& visit) {
  if (!exchanges_) return 0;
  size_t visited = 0;
  if (std::optional<PeeringLan> holding = exchanges_->holding(term)) {
    size_t ports = 0;
    if (is_one_address(term)) {
      exchanges_->visit_ports(term.first, holding->lan,
                              [&](const ExchangePort& port) {
                                visit(*holding, &port);
                                ++ports;
                                return true;
                              });
    }
    // The callback sees the LAN at least once: with no port found, a null port stands for the LAN
    // alone.
    if (ports == 0) visit(*holding, nullptr);
    // Counts calls, not LANs: three ports add 3, and no port adds 1 for the null call above.
    visited += std::max<size_t>(ports, 1);
  }
  if (term.is_address) return visited;
  exchanges_->visit_inside(term, [&](const PeeringLan& lan) {
    visit(lan, nullptr);
    ++visited;
    return true;
  });
  return visited;
}

}  // namespace tessarin
