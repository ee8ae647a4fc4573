// The routes of a build, held compactly until they are written: 1.35
// million routes take about 60 MB. Added in any order, then put in the
// routes table's key order with repeats merged.
#ifndef TESSARIN_DIRECTORY_BUILDER_ROUTE_SET_H_
#define TESSARIN_DIRECTORY_BUILDER_ROUTE_SET_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ip_prefix.h"
#include "base/rpki_table.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// One kept route and origin.
struct StoredRoute {
  Address16 first;
  uint32_t origin;
  uint32_t peers;
  uint32_t text_offset;  // of the prefix text in the set's text store
  uint8_t text_size;
  uint8_t bits;    // in the 16-byte form: an IPv4 /24 is 120
  uint8_t source;  // which of the build's snapshots it came from (first)
  bool is_v4;
};

// How many kept routes one origin announces, per family, and how many of
// them (both families) are valid and invalid (either kind).
struct OriginRoutes {
  uint32_t origin = 0;
  uint64_t v4 = 0;
  uint64_t v6 = 0;
  uint64_t valid = 0;
  uint64_t invalid = 0;
};

class RouteSet {
 public:
  // Keeps `route`, read from the build's snapshot number `source` (0 to
  // 255), its prefix text copied.
  void add(const RouteRecord& route, uint8_t source);

  // Sorts the routes by (first, bits, origin), the routes table's key, and
  // merges each repeat of a key into one route with the highest peers
  // count (and the source of its first line). Returns how many repeats it
  // merged.
  uint64_t finish();

  // The routes, in key order once finished.
  const std::vector<StoredRoute>& routes() const { return routes_; }
  // The prefix text of `route`, as its source wrote it.
  std::string_view text(const StoredRoute& route) const {
    return std::string_view(texts_).substr(route.text_offset, route.text_size);
  }
  bool empty() const { return routes_.empty(); }

  // Per origin, ascending, the routes it announces (after finish);
  // `states`, when not empty, holds one state per route, in order.
  std::vector<OriginRoutes> per_origin(
      std::span<const RpkiState> states = {}) const;
  // The origins of the routes from snapshot `source`, ascending, each once.
  std::vector<uint32_t> origins_of(uint8_t source) const;
  // The distinct lengths (`bits`) of the routes, ascending.
  std::vector<int> lengths() const;

 private:
  std::vector<StoredRoute> routes_;
  std::string texts_;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_ROUTE_SET_H_
