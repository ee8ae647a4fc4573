// The rows of the directory's `routes` table read into memory by several
// threads at once, each on a connection of its own: the key space is cut
// into ranges in key order, handed out one at a time to whichever thread is
// free, and each thread keeps what it reads in a segment of its own, so
// that nothing is copied or locked while the rows come in.
#ifndef TESSARIN_LOOKUP_TOOL_ROUTE_LOADING_H_
#define TESSARIN_LOOKUP_TOOL_ROUTE_LOADING_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lookup_tool/huge_pages.h"
#include "lookup_tool/prefix_family.h"

namespace tessarin::lookup_tool {

// A route's id: the segment that holds it in its top bits, its place there
// below; never kNoRoute.
inline constexpr int kSegmentShift = 28;
inline constexpr uint32_t kPlaceMask = (uint32_t{1} << kSegmentShift) - 1;
inline constexpr size_t kMostSegments = 8;

// One origin of a route, as stored: its ASN, and in one word its peers
// (the low kPeersBits, signed) and its validation state (the bits above:
// its place in the segment's rpki_texts, 0 where none is stored). Where
// either does not fit, the word is kWideOrigin and both are kept aside
// (RouteSegment::wide_origins), so that every value is kept as stored.
struct StoredOrigin {
  int64_t asn = 0;
  uint64_t peers_and_state = 0;
};
inline constexpr int kPeersBits = 48;
inline constexpr uint64_t kWideOrigin = UINT64_MAX;

struct WideOrigin {
  int64_t peers = 0;
  uint32_t rpki = 0;
};

// The start of a stored route, which its prefix's text as stored follows,
// padded to a multiple of 8 bytes, then its origins in ascending order: a
// lookup finds all it writes in one or two neighbouring cache lines.
struct RouteHead {
  uint32_t parent = kNoRoute;  // the most specific route holding this one
  uint32_t origin_count = 0;
  uint16_t prefix_size = 0;
  uint8_t bits = 0;  // as the family writes lengths
};
inline constexpr size_t kRouteHeadBytes = 16;
static_assert(sizeof(RouteHead) <= kRouteHeadBytes);
static_assert(alignof(StoredOrigin) <= 8 && sizeof(StoredOrigin) % 8 == 0);

inline constexpr size_t padded_to_words(size_t bytes) {
  return (bytes + 7) & ~size_t{7};
}

// What one thread read: its routes one after the other, each at a multiple
// of 8 bytes, found by their place in 8-byte words (the low bits of their
// id).
struct RouteSegment {
  HugeVector<std::byte> bytes;
  size_t route_count = 0;
  std::vector<std::string> rpki_texts{std::string()};
  // The origins stored as kWideOrigin, by where they are in `bytes`.
  std::unordered_map<size_t, WideOrigin> wide_origins;

  // An origin's peers and validation state, as stored.
  int64_t peers(const StoredOrigin& origin) const {
    if (origin.peers_and_state == kWideOrigin) return wide(origin).peers;
    return static_cast<int64_t>(origin.peers_and_state << (64 - kPeersBits)) >>
           (64 - kPeersBits);
  }
  const std::string& rpki_text(const StoredOrigin& origin) const {
    if (origin.peers_and_state == kWideOrigin) {
      return rpki_texts[wide(origin).rpki];
    }
    return rpki_texts[origin.peers_and_state >> kPeersBits];
  }
  const WideOrigin& wide(const StoredOrigin& origin) const {
    return wide_origins.at(static_cast<size_t>(
        reinterpret_cast<const std::byte*>(&origin) - bytes.data()));
  }

  RouteHead& head(uint32_t place) {
    return *reinterpret_cast<RouteHead*>(bytes.data() + size_t{place} * 8);
  }
  const RouteHead& head(uint32_t place) const {
    return *reinterpret_cast<const RouteHead*>(bytes.data() +
                                               size_t{place} * 8);
  }
  std::string_view prefix(uint32_t place) const {
    return {reinterpret_cast<const char*>(bytes.data()) + size_t{place} * 8 +
                kRouteHeadBytes,
            head(place).prefix_size};
  }
  std::span<const StoredOrigin> origins(uint32_t place) const {
    const RouteHead& route = head(place);
    const std::byte* const first = bytes.data() + size_t{place} * 8 +
                                   kRouteHeadBytes +
                                   padded_to_words(route.prefix_size);
    return {reinterpret_cast<const StoredOrigin*>(first), route.origin_count};
  }
  // The bytes of the route at `place`, its head included.
  size_t route_bytes(uint32_t place) const {
    const RouteHead& route = head(place);
    return kRouteHeadBytes + padded_to_words(route.prefix_size) +
           route.origin_count * sizeof(StoredOrigin);
  }
};

struct LoadedRoutes {
  std::vector<RouteSegment> segments;  // one per connection
  std::vector<FamilyPart<V4Key>> v4;   // the same
  std::vector<FamilyPart<V6Key>> v6;
  // Per range of the key space, in key order: the segment that read it,
  // and where its routes of each family begin and end in that segment's
  // part.
  struct Range {
    size_t segment = 0;
    size_t v4_begin = 0, v4_end = 0;
    size_t v6_begin = 0, v6_end = 0;
  };
  std::vector<Range> ranges;
};

// Reads every row of `routes`, one thread per connection (at most
// kMostSegments; each connection used by its thread alone), the rows of one
// (first, bits) making one route with its origins in ascending order. Rows
// whose `first` is not 16 bytes, whose `bits` is out of range or whose
// `first` has bits set past `bits` are left out: no lookup of the console
// finds them either. `size_hint` is an upper bound on the rows, if known (0
// if not). Throws Failure on an engine failure (the first, when several
// threads fail), once every thread has ended.
LoadedRoutes load_routes(std::span<sqlite3* const> connections,
                         size_t size_hint);

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_ROUTE_LOADING_H_
