#include "lookups/address_walk.h"

#include "lookups/directory.h"

namespace tessarin {

AddressWalk::AddressWalk(const std::string& db_file)
    : db_(open_directory_for_reading(db_file)) {
  if (!has_routes_table(db_.get())) return;
  lookup_ = std::make_unique<RouteLookup>(db_.get());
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

}  // namespace tessarin
