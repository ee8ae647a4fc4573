// Every route of the directory's `routes` table (base/routes_table.h) held
// in memory, read in one scan, and the address search's two questions
// answered from there: the most specific route covering a term, and the
// routes inside a prefix, in the order the console's export lists them.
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
#include "lookup_tool/huge_pages.h"
#include "lookup_tool/prefix_family.h"

namespace tessarin::lookup_tool {

// One origin of a route, as stored.
struct StoredOrigin {
  int64_t asn = 0;
  int64_t peers = 0;
  uint32_t rpki = 0;  // RouteTable::rpki_text's index; 0 where none is stored
};

class RouteTable {
 public:
  // Reads every row of `routes` on `db` in the order of its key (first,
  // bits, origin), the rows of one (first, bits) making one route with its
  // origins in ascending order. Rows whose `first` is not 16 bytes, whose
  // `bits` is out of range or whose `first` has bits set past `bits` are
  // left out: no lookup of the console finds them either. `size_hint` is
  // an upper bound on the rows, if known (0 if not). Throws Failure on an
  // engine failure, a missing `routes` table included.
  RouteTable(sqlite3* db, size_t size_hint);

  size_t route_count() const { return routes_.size() - 1; }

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
  void prefetch_route(uint32_t id) const { __builtin_prefetch(&routes_[id]); }
  void prefetch_contents(uint32_t id) const {
    __builtin_prefetch(&prefixes_[routes_[id].prefix_begin]);
    __builtin_prefetch(&origins_[routes_[id].origin_begin]);
  }

  // Calls visit(id) with each route inside prefix `term` (longer than it)
  // in address order, shorter first where two start together.
  template <typename Visit>
  void visit_inside(const IpPrefix& term, Visit&& visit) const;

  // The route's prefix as stored, and its origins in ascending order.
  std::string_view prefix(uint32_t id) const {
    const Route& route = routes_[id];
    return {prefixes_.data() + route.prefix_begin, route.prefix_size};
  }
  std::span<const StoredOrigin> origins(uint32_t id) const {
    return {origins_.data() + routes_[id].origin_begin,
            origins_.data() + routes_[id + 1].origin_begin};
  }
  // The validation state as stored; empty where none is.
  const std::string& rpki_text(const StoredOrigin& origin) const {
    return rpki_texts_[origin.rpki];
  }

  const PrefixFamily<V4Key>& v4() const { return v4_; }
  const PrefixFamily<V6Key>& v6() const { return v6_; }
  // The bytes the routes fill in memory, for the benchmarks.
  size_t memory_bytes() const;

 private:
  struct Route {
    uint32_t prefix_begin = 0;   // into prefixes_
    uint32_t origin_begin = 0;   // into origins_; the next route's ends them
    uint32_t parent = kNoRoute;  // the most specific route holding this one
    uint16_t prefix_size = 0;
    uint8_t bits = 0;  // as the family writes lengths
  };

  void read_rows(sqlite3* db);

  HugeVector<Route> routes_;  // in key order, and one more past the last
  HugeVector<char> prefixes_;
  HugeVector<StoredOrigin> origins_;
  std::vector<std::string> rpki_texts_{std::string()};
  PrefixFamily<V4Key> v4_;
  PrefixFamily<V6Key> v6_;
};

template <typename Visit>
void RouteTable::visit_inside(const IpPrefix& term, Visit&& visit) const {
  const int bits = term.length();
  const auto walk = [&](const auto& family, auto low, auto high) {
    const auto [begin, end] = family.starting_within(low, high);
    for (size_t at = begin; at < end; ++at) {
      if (family.bits_at(at) > bits) visit(family.id_at(at));
    }
  };
  if (term.is_v4) {
    walk(v4_, v4_key(term.first), v4_key(term.last));
  } else {
    walk(v6_, v6_key(term.first), v6_key(term.last));
  }
}

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_ROUTE_TABLE_H_
