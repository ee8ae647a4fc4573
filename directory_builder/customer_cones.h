// Customer cones: the ASes reachable from each AS by following
// provider-to-customer links any number of times, itself included, counted
// right whatever cycles the inferred links form.
#ifndef TESSARIN_DIRECTORY_BUILDER_CUSTOMER_CONES_H_
#define TESSARIN_DIRECTORY_BUILDER_CUSTOMER_CONES_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tessarin::directory_builder {

// The customers of nodes 0 to N-1 in compressed rows: node i's customers
// are customers[offsets[i]] to customers[offsets[i + 1] - 1], each a node
// number below N; offsets has N + 1 entries.
struct CustomerRows {
  std::span<const uint32_t> offsets;
  std::span<const uint32_t> customers;
};

// The size of every node's customer cone, one per node: 1 for a node
// without customers. `should_stop` is asked every few hundred nodes; true
// throws Interrupted.
std::vector<uint32_t> customer_cones(
    const CustomerRows& rows,
    const std::function<bool()>& should_stop = [] { return false; });

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_CUSTOMER_CONES_H_
