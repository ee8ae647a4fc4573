#include "lookup_tool/prefix_family.h"

#include <algorithm>
#include <optional>

namespace tessarin::lookup_tool {
namespace {

// A bucket's intervals are walked one by one up to this many, searched by
// halves beyond: most buckets of a real table hold one to three.
constexpr uint32_t kLinearSteps = 8;

uint64_t big_endian_64(const unsigned char* bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

// The key arithmetic of each family: the last address of a route, the
// address after one (none past the family's end), and the buckets.
V4Key last_of(V4Key first, int bits) {
  return bits >= 32 ? first : first | (UINT32_MAX >> bits);
}
V6Key last_of(V6Key first, int bits) {
  if (bits >= 128) return first;
  if (bits >= 64) return {first.high, first.low | (UINT64_MAX >> (bits - 64))};
  return {first.high | (UINT64_MAX >> bits), UINT64_MAX};
}

std::optional<V4Key> after(V4Key key) {
  if (key == UINT32_MAX) return std::nullopt;
  return key + 1;
}
std::optional<V6Key> after(V6Key key) {
  if (key.low != UINT64_MAX) return V6Key{key.high, key.low + 1};
  if (key.high == UINT64_MAX) return std::nullopt;
  return V6Key{key.high + 1, 0};
}

V4Key bucket_start(size_t bucket, V4Key) {
  return static_cast<V4Key>(bucket << (32 - kBucketBits));
}
V6Key bucket_start(size_t bucket, V6Key) {
  return {static_cast<uint64_t>(bucket) << (64 - kBucketBits), 0};
}

}  // namespace

V4Key v4_key(const Address16& address) {
  return static_cast<V4Key>(address[12]) << 24 |
         static_cast<V4Key>(address[13]) << 16 |
         static_cast<V4Key>(address[14]) << 8 | address[15];
}

V6Key v6_key(const Address16& address) {
  return {big_endian_64(address.data()), big_endian_64(address.data() + 8)};
}

template <typename Key>
void PrefixFamily<Key>::adopt(std::vector<FamilyPart<Key>> parts,
                              std::vector<FamilyRun> runs) {
  parts_ = std::move(parts);
  runs_.clear();
  run_starts_.assign(1, 0);
  for (const FamilyRun& run : runs) {
    if (run.begin == run.end) continue;
    runs_.push_back(run);
    run_starts_.push_back(run_starts_.back() + run.end - run.begin);
  }
}

template <typename Key>
size_t PrefixFamily<Key>::run_holding(size_t position) const {
  return static_cast<size_t>(std::upper_bound(run_starts_.begin(),
                                              run_starts_.end(), position) -
                             run_starts_.begin()) -
         1;
}

template <typename Key>
size_t PrefixFamily<Key>::bound(Key key, bool after) const {
  // The first run that ends past the key, then the place in it.
  const auto beyond = [&](const FamilyRun& run) {
    const Key last = parts_[run.part].keys[run.end - 1];
    return after ? key < last : !(last < key);
  };
  const size_t run = static_cast<size_t>(
      std::partition_point(runs_.begin(), runs_.end(),
                           [&](const FamilyRun& r) { return !beyond(r); }) -
      runs_.begin());
  if (run == runs_.size()) return route_count();
  const HugeVector<Key>& keys = parts_[runs_[run].part].keys;
  const auto first = keys.begin() + static_cast<ptrdiff_t>(runs_[run].begin);
  const auto last = keys.begin() + static_cast<ptrdiff_t>(runs_[run].end);
  const auto found = after ? std::upper_bound(first, last, key)
                           : std::lower_bound(first, last, key);
  return run_starts_[run] + static_cast<size_t>(found - first);
}

// One pass in route order with the chain of routes holding the current
// address on a stack: a route opens an interval where it starts, and where
// it ends the route below it on the stack takes over. Routes nest (two
// prefixes are disjoint or one holds the other), so every route ends
// before the one below it does, and the intervals come out in order.
template <typename Key>
void PrefixFamily<Key>::finish(
    const std::function<void(uint32_t, uint32_t)>& set_parent) {
  intervals_.clear();
  intervals_.reserve(2 * route_count() + 1);
  intervals_.push_back({Key{}, kNoRoute});
  const auto open = [this](Key start, uint32_t id) {
    Interval<Key>& last = intervals_.back();
    if (last.start == start) {
      // A route starting where another ended: the earlier interval is empty.
      last.id = id;
      if (intervals_.size() > 1 && intervals_[intervals_.size() - 2].id == id) {
        intervals_.pop_back();
      }
    } else if (last.id != id) {
      intervals_.push_back({start, id});
    }
  };
  struct Held {
    Key last;  // the route's last address
    uint32_t id;
  };
  std::vector<Held> holding;  // outermost first
  const auto close = [&](const Key* before) {
    while (!holding.empty()) {
      const Key last = holding.back().last;
      if (before != nullptr && !(last < *before)) return;
      holding.pop_back();
      if (const std::optional<Key> next = after(last)) {
        open(*next, holding.empty() ? kNoRoute : holding.back().id);
      }
    }
  };
  for (const FamilyRun& run : runs_) {
    const FamilyPart<Key>& part = parts_[run.part];
    for (size_t at = run.begin; at < run.end; ++at) {
      const Key first = part.keys[at];
      const uint32_t id = part.ids[at];
      close(&first);
      set_parent(id, holding.empty() ? kNoRoute : holding.back().id);
      open(first, id);
      holding.push_back({last_of(first, part.bits[at]), id});
    }
  }
  close(nullptr);

  // Only the buckets from the first interval's start to the last's: a
  // family's routes seldom spread over the whole space (IPv6's lie in a
  // sliver of it), and an address outside is held by the first or the last.
  const uint32_t last = static_cast<uint32_t>(intervals_.size() - 1);
  first_bucket_ = last > 0 ? bucket_of(intervals_[1].start) : 0;
  const size_t last_bucket = bucket_of(intervals_[last].start);
  index_.assign(last_bucket - first_bucket_ + 2, 0);
  uint32_t at = 0;
  for (size_t bucket = first_bucket_; bucket <= last_bucket; ++bucket) {
    const Key start = bucket_start(bucket, Key{});
    while (at < last && !(start < intervals_[at + 1].start)) ++at;
    index_[bucket - first_bucket_] = at;
  }
  index_.back() = last;
}

template <typename Key>
uint32_t PrefixFamily<Key>::longest_match(Key address) const {
  const size_t bucket = bucket_of(address);
  if (bucket < first_bucket_) return intervals_.front().id;
  const size_t entry = bucket - first_bucket_;
  if (entry + 1 >= index_.size()) return intervals_.back().id;
  uint32_t at = index_[entry];
  const uint32_t bound = index_[entry + 1];
  if (bound - at <= kLinearSteps) {
    while (at < bound && !(address < intervals_[at + 1].start)) ++at;
    return intervals_[at].id;
  }
  const auto found = std::upper_bound(
      intervals_.begin() + at + 1, intervals_.begin() + bound + 1, address,
      [](const Key& key, const Interval<Key>& interval) {
        return key < interval.start;
      });
  return (found - 1)->id;
}

template <typename Key>
size_t PrefixFamily<Key>::memory_bytes() const {
  return route_count() * (sizeof(Key) + 1 + sizeof(uint32_t)) +
         intervals_.size() * sizeof(Interval<Key>) +
         index_.size() * sizeof(uint32_t);
}

template class PrefixFamily<V4Key>;
template class PrefixFamily<V6Key>;

}  // namespace tessarin::lookup_tool
