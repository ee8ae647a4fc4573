#include "lookup_tool/route_table.h"

#include <exception>
#include <thread>

namespace tessarin::lookup_tool {
namespace {

// The runs of one family's routes in key order: its part of each range.
std::vector<FamilyRun> runs_of(const LoadedRoutes& loaded,
                               size_t LoadedRoutes::Range::*begin,
                               size_t LoadedRoutes::Range::*end) {
  std::vector<FamilyRun> runs;
  for (const LoadedRoutes::Range& range : loaded.ranges) {
    runs.push_back({range.segment, range.*begin, range.*end});
  }
  return runs;
}

}  // namespace

RouteTable::RouteTable(std::span<sqlite3* const> connections,
                       size_t size_hint) {
  {
    LoadedRoutes loaded = load_routes(connections, size_hint);
    v4_.adopt(std::move(loaded.v4),
              runs_of(loaded, &LoadedRoutes::Range::v4_begin,
                      &LoadedRoutes::Range::v4_end));
    v6_.adopt(std::move(loaded.v6),
              runs_of(loaded, &LoadedRoutes::Range::v6_begin,
                      &LoadedRoutes::Range::v6_end));
    segments_ = std::move(loaded.segments);
  }
  for (const RouteSegment& segment : segments_) {
    route_count_ += segment.route_count;
  }
  // The two families' routes are distinct records, so each family's pass
  // may set its parents beside the other's.
  const auto set_parent = [this](uint32_t id, uint32_t parent) {
    segments_[id >> kSegmentShift].head(place(id)).parent = parent;
  };
  std::exception_ptr failure;
  {
    std::jthread six([&] {
      try {
        v6_.finish(set_parent);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    v4_.finish(set_parent);
  }
  if (failure) std::rethrow_exception(failure);
}

uint32_t RouteTable::covering(const IpPrefix& term) const {
  uint32_t id = term.is_v4 ? v4_.longest_match(v4_key(term.first))
                           : v6_.longest_match(v6_key(term.first));
  // The most specific route holding the term's first address may lie
  // inside the term; the routes holding it are its parents, longest first.
  const int bits = term.length();
  if (bits == (term.is_v4 ? 32 : 128)) return id;  // nothing is longer
  while (id != kNoRoute && head(id).bits > bits) id = head(id).parent;
  return id;
}

size_t RouteTable::memory_bytes() const {
  size_t bytes = v4_.memory_bytes() + v6_.memory_bytes();
  for (const RouteSegment& segment : segments_) {
    bytes +=
        segment.bytes.size() + segment.wide_origins.size() * sizeof(WideOrigin);
    for (const std::string& text : segment.rpki_texts) bytes += text.size();
  }
  return bytes;
}

}  // namespace tessarin::lookup_tool
