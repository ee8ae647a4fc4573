// The links of the relationships files, held compactly in the order read
// and then put in key order: each pair of ASes once, with the relation and
// the publisher's account of the first line that named it; lines that
// repeat a pair are counted as repeats when they agree and as one conflict
// per pair when any of them disagrees.
#ifndef TESSARIN_DIRECTORY_BUILDER_LINK_SET_H_
#define TESSARIN_DIRECTORY_BUILDER_LINK_SET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// How the two ASes of a pair (low < high) are linked.
enum class PairRelation : uint8_t {
  kLowProvidesHigh,  // low is high's provider
  kHighProvidesLow,  // high is low's provider
  kPeerNetworks,
};

struct StoredLink {
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t order = 0;  // the line's place among every link read
  // The id of its source text (LinkSet::source_text) in the upper 30 bits,
  // the PairRelation in the lower 2.
  uint32_t source_and_relation = 0;

  PairRelation relation() const {
    return static_cast<PairRelation>(source_and_relation & 3);
  }
  uint32_t source() const { return source_and_relation >> 2; }
};

class LinkSet {
 public:
  LinkSet();

  // One link as read; the earlier of two lines about one pair wins.
  void add(const LinkRecord& link);
  // Links added so far, repeats included.
  uint64_t added() const { return links_.size(); }

  // Puts the links in key order (low, high), each pair once. Call once,
  // after the last add.
  void finish();
  const std::vector<StoredLink>& links() const { return links_; }
  // Lines that named a pair again with the same relation.
  uint64_t repeats() const { return repeats_; }
  // Pairs named with more than one relation.
  uint64_t conflicts() const { return conflicts_; }

  // The text of source id `id`; empty for id 0, a line without one.
  std::string_view source_text(uint32_t id) const { return sources_[id]; }

 private:
  std::vector<StoredLink> links_;
  std::vector<std::string> sources_;  // id 0: none
  std::unordered_map<std::string, uint32_t> source_ids_;
  uint32_t last_source_ = 0;  // consecutive lines mostly share their text
  uint64_t repeats_ = 0;
  uint64_t conflicts_ = 0;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_LINK_SET_H_
