#include "directory_builder/link_graph.h"

#include <algorithm>

#include "base/links_table.h"
#include "directory_builder/customer_cones.h"

namespace tessarin::directory_builder {
namespace {

uint32_t node_of(const std::vector<uint32_t>& asns, uint32_t asn) {
  return static_cast<uint32_t>(std::lower_bound(asns.begin(), asns.end(), asn) -
                               asns.begin());
}

// What `high` is to `low` and `low` to `high`.
std::pair<NeighbourRelation, NeighbourRelation> seen_from_both(
    PairRelation relation) {
  switch (relation) {
    case PairRelation::kLowProvidesHigh:
      return {NeighbourRelation::kCustomer, NeighbourRelation::kProvider};
    case PairRelation::kHighProvidesLow:
      return {NeighbourRelation::kProvider, NeighbourRelation::kCustomer};
    case PairRelation::kPeerNetworks:
      break;
  }
  return {NeighbourRelation::kPeerNetwork, NeighbourRelation::kPeerNetwork};
}

}  // namespace

std::string_view relation_text(NeighbourRelation relation) {
  switch (relation) {
    case NeighbourRelation::kProvider:
      return kProviderRelation;
    case NeighbourRelation::kCustomer:
      return kCustomerRelation;
    case NeighbourRelation::kPeerNetwork:
      break;
  }
  return kPeerNetworkRelation;
}

LinkGraph::LinkGraph(const LinkSet& links,
                     const std::function<bool()>& should_stop) {
  const std::vector<StoredLink>& pairs = links.links();
  // The low sides come in order already; only the high ones need sorting
  // before the two are merged.
  std::vector<uint32_t> highs(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) highs[i] = pairs[i].high;
  std::sort(highs.begin(), highs.end());
  auto add = [this](uint32_t asn) {
    if (asns_.empty() || asns_.back() != asn) asns_.push_back(asn);
  };
  for (size_t low = 0, high = 0; low < pairs.size() || high < highs.size();) {
    if (high == highs.size() ||
        (low < pairs.size() && pairs[low].low <= highs[high])) {
      add(pairs[low++].low);
    } else {
      add(highs[high++]);
    }
  }
  highs = {};
  asns_.shrink_to_fit();
  const auto count = static_cast<uint32_t>(asns_.size());

  // The pairs in key order, each low node once, so a node's number is
  // found by walking forward; the high ones by search.
  std::vector<uint32_t> low_nodes(pairs.size()), high_nodes(pairs.size());
  offsets_.assign(count + 1, 0);
  uint32_t low = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    while (asns_[low] != pairs[i].low) ++low;
    low_nodes[i] = low;
    high_nodes[i] = node_of(asns_, pairs[i].high);
    ++offsets_[low + 1];
    ++offsets_[high_nodes[i] + 1];
  }
  for (uint32_t node = 0; node < count; ++node) {
    offsets_[node + 1] += offsets_[node];
  }
  // Filled in the pairs' key order, each node's neighbours come out
  // ascending: first those below it (it is their pair's high side, met in
  // the order of their low sides), then those above it (its own pairs, in
  // the order of their high sides).
  neighbours_.resize(pairs.size() * 2);
  std::vector<uint32_t> next(offsets_.begin(), offsets_.end() - 1);
  counts_.assign(count, LinkCounts{});
  auto tally = [this](uint32_t node, NeighbourRelation relation) {
    LinkCounts& counts = counts_[node];
    ++(relation == NeighbourRelation::kProvider   ? counts.providers
       : relation == NeighbourRelation::kCustomer ? counts.customers
                                                  : counts.peer_networks);
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto [from_low, from_high] = seen_from_both(pairs[i].relation());
    const uint32_t source = pairs[i].source() << 2;
    neighbours_[next[low_nodes[i]]++] = {
        high_nodes[i], source | static_cast<uint32_t>(from_low)};
    neighbours_[next[high_nodes[i]]++] = {
        low_nodes[i], source | static_cast<uint32_t>(from_high)};
    tally(low_nodes[i], from_low);
    tally(high_nodes[i], from_high);
  }
  low_nodes = {};
  high_nodes = {};
  next = {};

  std::vector<uint32_t> customer_offsets(count + 1, 0);
  for (uint32_t node = 0; node < count; ++node) {
    customer_offsets[node + 1] =
        customer_offsets[node] + counts_[node].customers;
  }
  std::vector<uint32_t> customers;
  customers.reserve(customer_offsets[count]);
  for (const Neighbour& neighbour : neighbours_) {
    if (neighbour.relation() == NeighbourRelation::kCustomer) {
      customers.push_back(neighbour.node);
    }
  }
  const std::vector<uint32_t> cones =
      customer_cones({customer_offsets, customers}, should_stop);
  for (uint32_t node = 0; node < count; ++node) {
    counts_[node].customer_cone = cones[node];
  }
}

}  // namespace tessarin::directory_builder
