// The links as the directory stores them: every AS that appears in them,
// its neighbours in both directions in key order with what each is to it,
// and its counts (providers, customers, peer networks, customer cone).
#ifndef TESSARIN_DIRECTORY_BUILDER_LINK_GRAPH_H_
#define TESSARIN_DIRECTORY_BUILDER_LINK_GRAPH_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "directory_builder/link_set.h"

namespace tessarin::directory_builder {

// What a neighbour is to an AS.
enum class NeighbourRelation : uint8_t { kProvider, kCustomer, kPeerNetwork };

// base/links_table.h's word for `relation`.
std::string_view relation_text(NeighbourRelation relation);

struct Neighbour {
  uint32_t node = 0;  // the neighbour's node number
  // The id of its source text in the LinkSet in the upper 30 bits, the
  // NeighbourRelation in the lower 2.
  uint32_t source_and_relation = 0;

  NeighbourRelation relation() const {
    return static_cast<NeighbourRelation>(source_and_relation & 3);
  }
  uint32_t source() const { return source_and_relation >> 2; }
};

struct LinkCounts {
  uint32_t providers = 0;
  uint32_t customers = 0;
  uint32_t peer_networks = 0;
  uint32_t customer_cone = 1;
};

class LinkGraph {
 public:
  // The graph of `links` (finished): nodes numbered in ascending ASN order,
  // every node's counts and customer cone computed. `should_stop` is asked
  // now and then; true throws Interrupted.
  LinkGraph(const LinkSet& links, const std::function<bool()>& should_stop);

  size_t nodes() const { return asns_.size(); }
  // Node number to ASN, ascending.
  const std::vector<uint32_t>& asns() const { return asns_; }
  // Node `node`'s neighbours, ascending by ASN.
  std::span<const Neighbour> neighbours(uint32_t node) const {
    return {neighbours_.data() + offsets_[node],
            neighbours_.data() + offsets_[node + 1]};
  }
  const LinkCounts& counts(uint32_t node) const { return counts_[node]; }
  // Rows of the table links: twice the pairs.
  size_t rows() const { return neighbours_.size(); }

 private:
  std::vector<uint32_t> asns_;
  std::vector<uint32_t> offsets_;
  std::vector<Neighbour> neighbours_;
  std::vector<LinkCounts> counts_;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_LINK_GRAPH_H_
