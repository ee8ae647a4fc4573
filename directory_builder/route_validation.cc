#include "directory_builder/route_validation.h"

#include "directory_builder/address_key.h"

namespace tessarin::directory_builder {
namespace {

// The VRPs of one prefix (consecutive in key order) whose range the walk is
// inside.
struct OpenPrefix {
  AddressKey last;
  size_t begin;
  size_t end;
  bool is_v4;
};

// Prefixes either nest or do not meet, so the open ones form a chain, each
// inside the one below it: leaving the top one's range may leave more.
void close_before(std::vector<OpenPrefix>& open, AddressKey at) {
  while (!open.empty() && open.back().last < at) open.pop_back();
}

}  // namespace

RouteStates validate_routes(const RouteSet& routes, const VrpSet& vrps) {
  // Walking the routes in key order, every VRP prefix that starts at or
  // before a route (at an equal start, no longer than it) has been opened;
  // those still open after leaving the ranges that end before the route are
  // exactly the prefixes that cover it. An aligned prefix that starts before
  // the route and holds its first address cannot be longer than the route.
  const std::vector<StoredVrp>& list = vrps.vrps();
  RouteStates result;
  result.states.reserve(routes.routes().size());
  std::vector<OpenPrefix> open;
  std::vector<CoveringVrp> covering;
  size_t next = 0;
  for (const StoredRoute& route : routes.routes()) {
    const AddressKey start = key_of(route.first);
    while (next < list.size()) {
      const AddressKey first = key_of(list[next].first);
      if (start < first || (first == start && list[next].bits > route.bits)) {
        break;
      }
      size_t end = next + 1;
      while (end < list.size() && list[end].bits == list[next].bits &&
             list[end].first == list[next].first) {
        ++end;
      }
      close_before(open, first);
      open.push_back(
          {last_of(first, list[next].bits), next, end, list[next].is_v4});
      next = end;
    }
    close_before(open, start);
    covering.clear();
    for (const OpenPrefix& prefix : open) {
      // An IPv6 VRP never covers IPv4 space, though ::/0 holds its
      // addresses in the 16-byte form.
      if (prefix.is_v4 != route.is_v4) continue;
      for (size_t i = prefix.begin; i < prefix.end; ++i) {
        covering.push_back({list[i].asn, list[i].max_bits});
      }
    }
    const RpkiState state = validate_origin(route.bits, route.origin, covering);
    result.states.push_back(state);
    ++result.counts[static_cast<size_t>(state)];
  }
  return result;
}

}  // namespace tessarin::directory_builder
