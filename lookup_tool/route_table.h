// Every route of the directory's `routes` table (base/routes_table.h) held
// in memory, read in one pass over the table (route_loading.h), and the
// address search's two questions answered from there: the most specific
// route covering a term, and the routes inside a prefix, in the order the
// console's export lists them.
#ifndef TESSARIN_LOOKUP_TOOL_ROUTE_TABLE_H_
#define TESSARIN_LOOKUP_TOOL_ROUTE_TABLE_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ip_prefix.h"
#include "lookup_tool/prefix_family.h"
#include "lookup_tool/route_loading.h"

namespace tessarin::lookup_tool {

class RouteTable {
 public:
  // Reads every route of `routes` over `connections` (load_routes: one
  // thread each), then builds each family's intervals. `size_hint` is an
  // upper bound on the rows, if known (0 if not). Throws as load_routes.
  RouteTable(std::span<sqlite3* const> connections, size_t size_hint);

  size_t route_count() const { return route_count_; }

  // The most specific route covering the whole of `term`, or kNoRoute: an
  // IPv4 term is covered by IPv4 routes only, an IPv6 term by IPv6 routes.
  uint32_t covering(const IpPrefix& term) const;

  // The steps of `covering` and of reading the route it finds, asked of the
  // processor ahead of time for a batch of terms (PrefixFamily::
  // prefetch_index): each needs the one before done, and the route's id
  // for the last two.
  void prefetch_index(const IpPrefix& term) const {
    if (term.is_v4) {
      v4_.prefetch_index(v4_key(term.first));
    } else {
      v6_.prefetch_index(v6_key(term.first));
    }
  }
  void prefetch_intervals(const IpPrefix& term) const {
    if (term.is_v4) {
      v4_.prefetch_intervals(v4_key(term.first));
    } else {
      v6_.prefetch_intervals(v6_key(term.first));
    }
  }
  void prefetch_route(uint32_t id) const {
    // Its head and what follows: most routes end within the next line.
    const std::byte* const route = &segment(id).bytes[place(id) * size_t{8}];
    __builtin_prefetch(route);
    __builtin_prefetch(route + 63);
  }
  void prefetch_contents(uint32_t id) const {
    // The lines of a long route (many origins) past those.
    const RouteSegment& segment = this->segment(id);
    const std::byte* const route = &segment.bytes[place(id) * size_t{8}];
    const size_t size = segment.route_bytes(place(id));
    for (size_t at = 128; at < size; at += 64) __builtin_prefetch(route + at);
    __builtin_prefetch(route + size - 1);
  }

  // Calls visit(id) with each route inside prefix `term` (longer than it)
  // in address order, shorter first where two start together.
  template <typename Visit>
  void visit_inside(const IpPrefix& term, Visit&& visit) const;

  // The route's prefix as stored, and its origins in ascending order.
  std::string_view prefix(uint32_t id) const {
    return segment(id).prefix(place(id));
  }
  std::span<const StoredOrigin> origins(uint32_t id) const {
    return segment(id).origins(place(id));
  }
  // The peers and the validation state of one of route `id`'s origins as
  // stored; the state empty where none is.
  int64_t peers(uint32_t id, const StoredOrigin& origin) const {
    return segment(id).peers(origin);
  }
  const std::string& rpki_text(uint32_t id, const StoredOrigin& origin) const {
    return segment(id).rpki_text(origin);
  }

  const PrefixFamily<V4Key>& v4() const { return v4_; }
  const PrefixFamily<V6Key>& v6() const { return v6_; }
  // The bytes the routes fill in memory, for the benchmarks.
  size_t memory_bytes() const;

 private:
  const RouteSegment& segment(uint32_t id) const {
    return segments_[id >> kSegmentShift];
  }
  static uint32_t place(uint32_t id) { return id & kPlaceMask; }
  const RouteHead& head(uint32_t id) const {
    return segment(id).head(place(id));
  }

  std::vector<RouteSegment> segments_;
  size_t route_count_ = 0;
  PrefixFamily<V4Key> v4_;
  PrefixFamily<V6Key> v6_;
};

template <typename Visit>
void RouteTable::visit_inside(const IpPrefix& term, Visit&& visit) const {
  const int bits = term.length();
  const auto longer = [&](int route_bits, uint32_t id) {
    if (route_bits > bits) visit(id);
  };
  if (term.is_v4) {
    v4_.visit_starting_within(v4_key(term.first), v4_key(term.last), longer);
  } else {
    v6_.visit_starting_within(v6_key(term.first), v6_key(term.last), longer);
  }
}

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_ROUTE_TABLE_H_
