#include "lookups/as_profile.h"

#include "lookups/as_walk.h"

namespace tessarin {
namespace {

NeighbourList listed_neighbours(AsWalk& walk, uint32_t asn,
                                std::string_view relation) {
  NeighbourList list;
  list.total = walk.walk_neighbours(asn, relation, kMaxListedNeighbours,
                                    [&list](const Neighbour& neighbour) {
                                      list.listed.push_back(neighbour);
                                    });
  return list;
}

}  // namespace

AsProfile look_up_as(uint32_t asn, const std::string& db_file) {
  AsWalk walk(db_file);
  AsProfile profile;
  profile.asn = asn;
  profile.columns = walk.columns();
  profile.row = walk.row(asn);

  profile.has_links = walk.has_links();
  profile.counts = walk.counts(asn);
  profile.providers = listed_neighbours(walk, asn, kProviderRelation);
  profile.customers = listed_neighbours(walk, asn, kCustomerRelation);
  profile.peer_networks = listed_neighbours(walk, asn, kPeerNetworkRelation);

  profile.has_routes = walk.has_routes();
  profile.has_vrps = walk.has_vrps();
  profile.routes_total = walk.walk_routes(
      asn, kMaxListedAsRoutes,
      [&](const AsRoute& route) { profile.routes.push_back(route); });

  profile.has_exchanges = walk.has_exchanges();
  profile.port_counts = walk.walk_ports(
      asn, kMaxListedPorts,
      [&](const AsPort& port) { profile.ports.push_back(port); });

  profile.ages = walk.ages();
  return profile;
}

}  // namespace tessarin
