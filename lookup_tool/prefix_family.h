// The routes of one address family in the order of their first address, and
// the longest-prefix match over them: the address space cut into intervals,
// each held by one most specific route (or none), found through an index of
// the intervals by the address's top 20 bits.
#ifndef TESSARIN_LOOKUP_TOOL_PREFIX_FAMILY_H_
#define TESSARIN_LOOKUP_TOOL_PREFIX_FAMILY_H_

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

template <typename Key>
class PrefixFamily {
 public:
  // Reserves room for `routes` routes, so that a load of about that many
  // copies nothing; untouched room costs no memory.
  void reserve(size_t routes);

  // Adds route `id`, which starts at `first` and is `bits` long as its family
  // writes lengths (0 to 32, 0 to 128). Routes come in ascending order of
  // (first, bits), each once, with no host bits set in `first`.
  void add(Key first, int bits, uint32_t id);

  // Builds the intervals and their index once every route is added, and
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
    __builtin_prefetch(&index_[bucket_of(address)]);
  }
  void prefetch_intervals(Key address) const {
    __builtin_prefetch(&intervals_[index_[bucket_of(address)]]);
  }

  // The positions, in route order, of the routes whose first address lies
  // in [low, high]: [first, second).
  std::pair<size_t, size_t> starting_within(Key low, Key high) const;
  Key key_at(size_t position) const { return keys_[position]; }
  uint32_t id_at(size_t position) const { return ids_[position]; }
  int bits_at(size_t position) const { return bits_[position]; }

  size_t route_count() const { return keys_.size(); }
  std::span<const Interval<Key>> intervals() const { return intervals_; }
  // The bytes the structure fills, for the benchmarks.
  size_t memory_bytes() const;

 private:
  HugeVector<Key> keys_;
  HugeVector<uint8_t> bits_;
  HugeVector<uint32_t> ids_;
  HugeVector<Interval<Key>> intervals_;
  // index_[b]: the interval holding the first address of bucket b (the
  // addresses sharing their top 20 bits); one more entry for the end.
  HugeVector<uint32_t> index_;
};

extern template class PrefixFamily<V4Key>;
extern template class PrefixFamily<V6Key>;

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_PREFIX_FAMILY_H_
