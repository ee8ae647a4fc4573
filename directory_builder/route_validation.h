// Route origin validation of a build's routes against its VRPs: each route
// and origin gets its RFC 6811 state, found in one walk of both sets in
// their common key order.
#ifndef TESSARIN_DIRECTORY_BUILDER_ROUTE_VALIDATION_H_
#define TESSARIN_DIRECTORY_BUILDER_ROUTE_VALIDATION_H_

#include <array>
#include <cstdint>
#include <vector>

#include "base/rpki_table.h"
#include "directory_builder/route_set.h"
#include "directory_builder/vrp_set.h"

namespace tessarin::directory_builder {

struct RouteStates {
  // One per route of the set, in its order.
  std::vector<RpkiState> states;
  // How many routes are in each state, indexed by RpkiState.
  std::array<uint64_t, 4> counts{};
};

// The state of every route of `routes` by validate_origin, from the VRPs of
// `vrps` that cover it: same family, no longer than the route, and equal to
// it up to their own length. Both sets must be finished (in key order).
RouteStates validate_routes(const RouteSet& routes, const VrpSet& vrps);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_ROUTE_VALIDATION_H_
