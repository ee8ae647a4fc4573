/*
 * Collects links in reading order, then sorts them and folds the lines about one pair into a
 * single entry. add() normalises each link to low and high ASN and replaces its source text by a
 * small id, which keeps entries at a fixed size. finish() relies on the recorded order to let the
 * earliest line win, and rewrites the same vector in place.
 */
#include "directory_builder/link_set.h"

#include <algorithm>

namespace tessarin::directory_builder {
namespace {

// Ids live in 30 bits; past them (a file that writes a different text on
// every line), the text is dropped rather than the link.
constexpr uint32_t kMostSources = (1u << 30) - 1;

}  // namespace

// Id 0 is the empty text, so the first comparison with the last source already has an entry to
// look at.
LinkSet::LinkSet() : sources_(1) {}

void LinkSet::add(const LinkRecord& link) {
  uint32_t source = 0;
  if (!link.source.empty()) {
    // A match with the previous line's text saves building a string and hashing it.
    if (link.source == sources_[last_source_]) {
      source = last_source_;
    } else {
      std::string text(link.source);
      const auto found = source_ids_.find(text);
      if (found != source_ids_.end()) {
        // When the table is full the id stays 0. The largest id handed out is 2^30 - 1, which
        // still fits above the two relation bits.
        source = found->second;
      } else if (sources_.size() <= kMostSources) {
        source = static_cast<uint32_t>(sources_.size());
        source_ids_.emplace(text, source);
        sources_.push_back(std::move(text));
      }
      last_source_ = source;
    }
  }
  // With first 200 as provider of second 100, low is 100, high is 200 and the relation is
  // kHighProvidesLow.
  const bool first_low = link.first < link.second;
  const PairRelation relation = link.kind == LinkKind::kPeerNetworks
                                    ? PairRelation::kPeerNetworks
                                : first_low ? PairRelation::kLowProvidesHigh
                                            : PairRelation::kHighProvidesLow;
  links_.push_back(
      {.low = first_low ? link.first : link.second,
       .high = first_low ? link.second : link.first,
       .order = static_cast<uint32_t>(links_.size()),
       .source_and_relation = (source << 2) | static_cast<uint32_t>(relation)});
}

void LinkSet::finish() {
  std::sort(links_.begin(), links_.end(),
            [](const StoredLink& a, const StoredLink& b) {
              if (a.low != b.low) return a.low < b.low;
              if (a.high != b.high) return a.high < b.high;
              // std::sort is not stable, so reading order has to be part of the key.
              return a.order < b.order;
            });
  // The first line of each pair leads its run; the rest agree or not.
  size_t kept = 0;
  // A run of provider, provider, peer adds one repeat and one conflict, and keeps the first line.
  for (size_t i = 0; i < links_.size();) {
    const StoredLink first = links_[i];
    bool disagrees = false;
    size_t j = i + 1;
    for (; j < links_.size() && links_[j].low == first.low &&
           links_[j].high == first.high;
         ++j) {
      if (links_[j].relation() == first.relation()) {
        ++repeats_;
      } else {
        disagrees = true;
      }
    }
    conflicts_ += disagrees;
    // `kept` never passes `i`, so no entry still to be read is overwritten.
    links_[kept++] = first;
    i = j;
  }
  links_.resize(kept);
  links_.shrink_to_fit();
}

}  // namespace tessarin::directory_builder
