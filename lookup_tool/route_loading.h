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
#include <vector>

#include "lookup_tool/huge_pages.h"
#include "lookup_tool/prefix_family.h"

namespace tessarin::lookup_tool {

// A route's id: the segment that holds it in its top bits, its place there
// below; never kNoRoute.
inline constexpr int kSegmentShift = 28;
inline constexpr uint32_t kPlaceMask = (uint32_t{1} << kSegmentShift) - 1;
inline constexpr size_t kMostSegments = 8;

// One origin of a route, as stored.
struct StoredOrigin {
  int64_t asn = 0;
  int64_t peers = 0;
  uint32_t rpki = 0;  // into its segment's rpki_texts; 0 where none is stored
};

struct StoredRoute {
  uint32_t prefix_begin = 0;   // into the segment's prefixes
  uint32_t origin_begin = 0;   // into its origins; the next route's ends them
  uint32_t parent = kNoRoute;  // the most specific route holding this one
  uint16_t prefix_size = 0;
  uint8_t bits = 0;  // as the family writes lengths
};

// What one thread read: its routes in the order it read them, and one
// record more past the last, whose origin_begin ends the last one's.
struct RouteSegment {
  HugeVector<StoredRoute> routes;
  HugeVector<char> prefixes;
  HugeVector<StoredOrigin> origins;
  std::vector<std::string> rpki_texts{std::string()};
};

// The routes of one family as a thread read them, in key order within each
// range of the key space.
template <typename Key>
struct FamilyPart {
  HugeVector<Key> keys;
  HugeVector<uint8_t> bits;
  HugeVector<uint32_t> ids;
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
