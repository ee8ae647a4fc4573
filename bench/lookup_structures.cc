// The longest-prefix match structures weighed for tessarin-lookup, on the
// IPv4 routes of a real-sized directory: how long each takes to build, the
// memory it fills and how many lookups a second it answers, all on the same
// routes and addresses in one run. Prints one "name value" line per figure
// for bench/lookup_tool.py.
//
// usage: lookup-structures DB [ADDRESSES [THREADS]]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lookup_tool/directory_file.h"
#include "lookup_tool/route_table.h"

namespace {

using tessarin::lookup_tool::Interval;
using tessarin::lookup_tool::kNoRoute;
using tessarin::lookup_tool::PrefixFamily;
using tessarin::lookup_tool::RouteTable;
using tessarin::lookup_tool::V4Key;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

uint64_t next_random(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Addresses inside random routes, and one in ten anywhere.
std::vector<V4Key> sample_addresses(const PrefixFamily<V4Key>& family,
                                    size_t count) {
  std::vector<V4Key> addresses;
  uint64_t state = 88172645463325252ULL;
  while (addresses.size() < count) {
    const uint64_t draw = next_random(state);
    if (draw % 10 == 0) {
      addresses.push_back(static_cast<V4Key>(next_random(state)));
      continue;
    }
    const size_t at = next_random(state) % family.route_count();
    const int host_bits = 32 - family.bits_at(at);
    const uint64_t span = uint64_t{1} << host_bits;
    addresses.push_back(family.key_at(at) +
                        static_cast<V4Key>(next_random(state) % span));
  }
  return addresses;
}

// What each structure is asked: the sum of the ids found, so that no
// lookup can be left out, and the same for every structure.
struct Figures {
  double build_seconds = 0;
  size_t bytes = 0;
  double lookups_per_second = 0;
  uint64_t checksum = 0;
};

template <typename Lookup>
void time_lookups(const std::vector<V4Key>& addresses, Lookup&& lookup,
                  Figures& figures) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const Clock::time_point start = Clock::now();
    figures.checksum = lookup(addresses);
    best = std::min(best, seconds_since(start));
  }
  figures.lookups_per_second = static_cast<double>(addresses.size()) / best;
}

// A binary trie: one node per bit of every route, walked from the top bit.
class BinaryTrie {
 public:
  explicit BinaryTrie(const PrefixFamily<V4Key>& family) {
    nodes_.push_back({});
    for (size_t at = 0; at < family.route_count(); ++at) {
      uint32_t node = 0;
      const V4Key key = family.key_at(at);
      for (int bit = 0; bit < family.bits_at(at); ++bit) {
        const int side = key >> (31 - bit) & 1;
        if (nodes_[node].child[side] == 0) {
          nodes_[node].child[side] = static_cast<uint32_t>(nodes_.size());
          nodes_.push_back({});
        }
        node = nodes_[node].child[side];
      }
      nodes_[node].route = family.id_at(at);
    }
  }
  uint32_t lookup(V4Key address) const {
    uint32_t found = kNoRoute;
    uint32_t node = 0;
    for (int bit = 0;; ++bit) {
      if (nodes_[node].route != kNoRoute) found = nodes_[node].route;
      if (bit == 32) break;
      node = nodes_[node].child[address >> (31 - bit) & 1];
      if (node == 0) break;
    }
    return found;
  }
  size_t bytes() const { return nodes_.size() * sizeof(Node); }

 private:
  struct Node {
    uint32_t child[2] = {0, 0};
    uint32_t route = kNoRoute;
  };
  std::vector<Node> nodes_;
};

// DIR-24-8: an entry for every /24, and a chunk of 256 entries for each /24
// that holds the edge of an interval.
class Dir24 {
 public:
  explicit Dir24(std::span<const Interval<V4Key>> intervals)
      : top_(size_t{1} << 24) {
    size_t at = 0;
    for (uint32_t block = 0; block < top_.size(); ++block) {
      const V4Key start = block << 8;
      while (at + 1 < intervals.size() && intervals[at + 1].start <= start) {
        ++at;
      }
      const bool split =
          at + 1 < intervals.size() && intervals[at + 1].start < start + 256;
      if (!split) {
        top_[block] = intervals[at].id & ~kChunk;
        continue;
      }
      top_[block] = kChunk | static_cast<uint32_t>(chunks_.size() / 256);
      size_t inner = at;
      for (uint32_t low = 0; low < 256; ++low) {
        while (inner + 1 < intervals.size() &&
               intervals[inner + 1].start <= start + low) {
          ++inner;
        }
        chunks_.push_back(intervals[inner].id);
      }
    }
  }
  uint32_t lookup(V4Key address) const {
    const uint32_t entry = top_[address >> 8];
    if ((entry & kChunk) == 0)
      return entry == (kNoRoute & ~kChunk) ? kNoRoute : entry;
    return chunks_[(entry & ~kChunk) * 256 + (address & 0xff)];
  }
  size_t bytes() const { return (top_.size() + chunks_.size()) * 4; }

 private:
  static constexpr uint32_t kChunk = 0x80000000u;
  std::vector<uint32_t> top_;
  std::vector<uint32_t> chunks_;
};

void print(const char* name, const Figures& figures) {
  std::printf("%s_build_seconds %.4f\n", name, figures.build_seconds);
  std::printf("%s_bytes %zu\n", name, figures.bytes);
  std::printf("%s_lookups_per_second %.0f\n", name, figures.lookups_per_second);
  std::printf("%s_checksum %llu\n", name,
              static_cast<unsigned long long>(figures.checksum));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: lookup-structures DB [ADDRESSES [THREADS]]\n", stderr);
    return 2;
  }
  const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
  const std::string db_file = argv[1];
  // As many threads read the routes as tessarin-lookup starts.
  const size_t threads =
      argc > 3 ? std::strtoul(argv[3], nullptr, 10)
               : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<tessarin::Connection> connections =
      tessarin::lookup_tool::open_directory_file(db_file, threads);
  std::vector<sqlite3*> handles;
  for (const auto& connection : connections)
    handles.push_back(connection.get());
  const Clock::time_point load_start = Clock::now();
  const RouteTable routes(handles, tessarin::lookup_tool::most_rows(db_file));
  std::printf("load_seconds %.4f\nload_threads %zu\n",
              seconds_since(load_start), handles.size());
  std::printf("routes %zu\n", routes.route_count());
  std::printf("route_table_bytes %zu\n", routes.memory_bytes());
  const PrefixFamily<V4Key>& family = routes.v4();
  const std::vector<V4Key> addresses = sample_addresses(family, count);
  const std::span<const Interval<V4Key>> intervals = family.intervals();
  std::printf("v4_routes %zu\nv4_intervals %zu\naddresses %zu\n",
              family.route_count(), intervals.size(), addresses.size());

  Figures sorted;  // the intervals alone, searched by halves
  sorted.bytes = intervals.size() * sizeof(Interval<V4Key>);
  time_lookups(
      addresses,
      [&](const std::vector<V4Key>& keys) {
        uint64_t sum = 0;
        for (V4Key key : keys) {
          const auto found = std::upper_bound(
              intervals.begin(), intervals.end(), key,
              [](V4Key k, const Interval<V4Key>& i) { return k < i.start; });
          sum += (found - 1)->id;
        }
        return sum;
      },
      sorted);
  print("sorted_intervals", sorted);

  Figures indexed;  // what tessarin-lookup holds: the same and an index
  indexed.bytes = family.memory_bytes();
  time_lookups(
      addresses,
      [&](const std::vector<V4Key>& keys) {
        uint64_t sum = 0;
        for (V4Key key : keys) sum += family.longest_match(key);
        return sum;
      },
      indexed);
  print("indexed_intervals", indexed);

  Figures batched;  // the same, 32 lookups at a time with their reads ahead
  batched.bytes = family.memory_bytes();
  time_lookups(
      addresses,
      [&](const std::vector<V4Key>& keys) {
        uint64_t sum = 0;
        for (size_t begin = 0; begin < keys.size(); begin += 32) {
          const size_t end = std::min(keys.size(), begin + 32);
          for (size_t i = begin; i < end; ++i) family.prefetch_index(keys[i]);
          for (size_t i = begin; i < end; ++i)
            family.prefetch_intervals(keys[i]);
          for (size_t i = begin; i < end; ++i)
            sum += family.longest_match(keys[i]);
        }
        return sum;
      },
      batched);
  print("indexed_intervals_batched", batched);

  Figures dir24;
  Clock::time_point start = Clock::now();
  const Dir24 table(intervals);
  dir24.build_seconds = seconds_since(start);
  dir24.bytes = table.bytes();
  time_lookups(
      addresses,
      [&](const std::vector<V4Key>& keys) {
        uint64_t sum = 0;
        for (V4Key key : keys) sum += table.lookup(key);
        return sum;
      },
      dir24);
  print("dir_24_8", dir24);

  Figures trie;
  start = Clock::now();
  const BinaryTrie binary(family);
  trie.build_seconds = seconds_since(start);
  trie.bytes = binary.bytes();
  time_lookups(
      addresses,
      [&](const std::vector<V4Key>& keys) {
        uint64_t sum = 0;
        for (V4Key key : keys) sum += binary.lookup(key);
        return sum;
      },
      trie);
  print("binary_trie", trie);
  return 0;
}
