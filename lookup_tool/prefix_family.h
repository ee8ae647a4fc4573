// The routes of one address family in the order of their first address, and
// the longest-prefix match over them: the address space cut into intervals,
// each held by one most specific route (or none), found through an index of
// the intervals by the address's top 20 bits.
#ifndef TESSARIN_LOOKUP_TOOL_PREFIX_FAMILY_H_
#define TESSARIN_LOOKUP_TOOL_PREFIX_FAMILY_H_

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "base/ip_prefix.h"
#include "lookup_tool/huge_pages.h"

namespace tessarin::lookup_tool {

// What a lookup finds where no route covers the address.
inline constexpr uint32_t kNoRoute = UINT32_MAX;

// An IPv4 address as a number; an IPv6 address as two halves, compared as
// one 128-bit number.
using V4Key = uint32_t;
struct V6Key {
  uint64_t high = 0;
  uint64_t low = 0;
  auto operator<=>(const V6Key&) const = default;
};

// The key of the family's address within the 16-byte form: its last four
// bytes for IPv4, all sixteen for IPv6.
V4Key v4_key(const Address16& address);
V6Key v6_key(const Address16& address);

// The top 20 bits of an address: the bucket of the intervals' index.
inline constexpr int kBucketBits = 20;
inline size_t bucket_of(V4Key key) { return key >> (32 - kBucketBits); }
inline size_t bucket_of(V6Key key) { return key.high >> (64 - kBucketBits); }

template <typename Key>
struct Interval {
  Key start;    // the interval's first address; it ends where the next starts
  uint32_t id;  // the route holding it, or kNoRoute
};

// Routes of one family as one loading thread read them, side by side.
template <typename Key>
struct FamilyPart {
  HugeVector<Key> keys;
  HugeVector<uint8_t> bits;
  HugeVector<uint32_t> ids;
};

// A stretch of a part's routes: [begin, end) of parts[part].
struct FamilyRun {
  size_t part = 0;
  size_t begin = 0;
  size_t end = 0;
};

template <typename Key>
class PrefixFamily {
 public:
  // Takes the routes of `parts`, which are those of `runs` one after the
  // other: ascending order of (first, bits), each route once, with no host
  // bits set in its first address, lengths as the family writes them (0 to
  // 32, 0 to 128). They stay where the loading threads put them: a copy
  // in one array would cost as much fresh memory again.
  void adopt(std::vector<FamilyPart<Key>> parts, std::vector<FamilyRun> runs);

  // Builds the intervals and their index once the routes are adopted, and
  // calls set_parent(id, parent) for each route with the id of the most
  // specific route that holds it (kNoRoute for none).
  void finish(const std::function<void(uint32_t, uint32_t)>& set_parent);

  // The id of the most specific route covering `address`, or kNoRoute.
  uint32_t longest_match(Key address) const;

  // The memory longest_match reads, in its order, asked of the processor
  // ahead of time: a batch of lookups asks for the index entries of all,
  // then for their intervals, then looks them up, so that the waits for
  // memory overlap instead of adding up. Each needs the step before done.
  void prefetch_index(Key address) const {
    __builtin_prefetch(&index_[entry_of(address)]);
  }
  void prefetch_intervals(Key address) const {
    __builtin_prefetch(&intervals_[index_[entry_of(address)]]);
  }

  // Calls visit(bits, id) for each route whose first address lies in
  // [low, high], in route order.
  template <typename Visit>
  void visit_starting_within(Key low, Key high, Visit&& visit) const;

  // The route at `position` in route order (0 to route_count() - 1), for
  // the benchmarks; each call finds its run first.
  Key key_at(size_t position) const {
    return at(position, &FamilyPart<Key>::keys);
  }
  int bits_at(size_t position) const {
    return at(position, &FamilyPart<Key>::bits);
  }
  uint32_t id_at(size_t position) const {
    return at(position, &FamilyPart<Key>::ids);
  }

  size_t route_count() const {
    return run_starts_.empty() ? 0 : run_starts_.back();
  }
  std::span<const Interval<Key>> intervals() const { return intervals_; }
  // The bytes the structure fills, for the benchmarks.
  size_t memory_bytes() const;

 private:
  template <typename Column>
  auto at(size_t position, HugeVector<Column> FamilyPart<Key>::*column) const {
    const size_t run = run_holding(position);
    const FamilyRun& where = runs_[run];
    return (parts_[where.part].*
            column)[where.begin + position - run_starts_[run]];
  }
  size_t run_holding(size_t position) const;
  // The entry of index_ nearest to `address`'s bucket.
  size_t entry_of(Key address) const {
    const size_t bucket = bucket_of(address);
    if (bucket < first_bucket_) return 0;
    return std::min(bucket - first_bucket_, index_.size() - 1);
  }
  // The first position, in route order, of a route whose first address is
  // not below `key` (`after` false) or is above it (`after` true).
  size_t bound(Key key, bool after) const;

  std::vector<FamilyPart<Key>> parts_;
  std::vector<FamilyRun> runs_;  // none empty
  // run_starts_[r]: the position of run r's first route; one more entry
  // for the end.
  std::vector<size_t> run_starts_;
  HugeVector<Interval<Key>> intervals_;
  // index_[b - first_bucket_]: the interval holding the first address of
  // bucket b (the addresses sharing their top 20 bits), for the buckets
  // from the first interval's start to the last's; one more entry for the
  // end.
  size_t first_bucket_ = 0;
  HugeVector<uint32_t> index_;
};

template <typename Key>
template <typename Visit>
void PrefixFamily<Key>::visit_starting_within(Key low, Key high,
                                              Visit&& visit) const {
  const size_t begin = bound(low, false);
  const size_t end = bound(high, true);
  if (begin >= end) return;
  for (size_t run = run_holding(begin), position = begin; position < end;
       ++run) {
    const FamilyRun& where = runs_[run];
    const FamilyPart<Key>& part = parts_[where.part];
    const size_t first = where.begin + position - run_starts_[run];
    const size_t last =
        where.begin + std::min(end, run_starts_[run + 1]) - run_starts_[run];
    for (size_t at = first; at < last; ++at) visit(part.bits[at], part.ids[at]);
    position = run_starts_[run + 1];
  }
}

extern template class PrefixFamily<V4Key>;
extern template class PrefixFamily<V6Key>;

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_PREFIX_FAMILY_H_
