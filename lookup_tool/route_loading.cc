#include "lookup_tool/route_loading.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/sqlite_handles.h"
#include "lookups/address_ranges.h"
#include "lookups/directory.h"
#include "lookups/route_lookup.h"

namespace tessarin::lookup_tool {
namespace {

constexpr unsigned char kMappedHead[12] = {0, 0, 0, 0, 0,    0,
                                           0, 0, 0, 0, 0xff, 0xff};

// The first key of each range, ascending from the lowest: IPv6 below the
// IPv4 block, the IPv4 block in 64 slices, IPv6 up to 2000::, the space
// where IPv6 routes live (2000::/4) by its first byte, and the rest. More
// ranges than threads, so that one that is slow to read is made up for by
// the others taking more.
std::vector<Address16> range_starts() {
  std::vector<Address16> starts(1);
  for (int slice = 0; slice < 64; ++slice) {
    Address16& start = starts.emplace_back();
    std::memcpy(start.data(), kMappedHead, 12);
    start[12] = static_cast<unsigned char>(slice << 2);
  }
  starts.emplace_back()[9] = 1;  // ::1:0:0:0, the first past IPv4
  for (int first = 0x20; first <= 0x30; ++first) {
    starts.emplace_back()[0] = static_cast<unsigned char>(first);
  }
  return starts;
}

// Whether `first` has no bit set past the first `bits`.
bool host_bits_clear(const unsigned char* first, int bits) {
  for (int i = bits / 8; i < 16; ++i) {
    const int kept = std::clamp(bits - 8 * i, 0, 8);
    const unsigned char host = kept == 8 ? 0 : 0xff >> kept;
    if ((first[i] & host) != 0) return false;
  }
  return true;
}

std::string_view column_text(sqlite3_stmt* statement, int column) {
  const auto* text =
      reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

template <typename Key>
void reserve(FamilyPart<Key>& part, size_t rows) {
  part.keys.reserve(rows);
  part.bits.reserve(rows);
  part.ids.reserve(rows);
}

// One thread's reading: the ranges it is handed, into its segment and its
// parts of the two families.
class SegmentReader {
 public:
  SegmentReader(sqlite3* db, bool has_rpki, size_t segment, size_t threads,
                size_t size_hint, LoadedRoutes& loaded)
      : db_(db),
        segment_(segment),
        routes_(loaded.segments[segment]),
        v4_(loaded.v4[segment]),
        v6_(loaded.v6[segment]) {
    // A scan from end to end reads each page once: a few pages of cache
    // hold the path down the tree, where the default would fill megabytes
    // of fresh memory with pages never read again.
    sqlite3_exec(db_, "PRAGMA cache_size = 64", nullptr, nullptr, nullptr);
    // The rows in key order, which is how the table is stored: each range
    // is one seek and a read to its end, columns in their stored order.
    const std::string columns = std::string(
                                    "SELECT first, bits, origin, "
                                    "prefix, peers, ") +
                                (has_rpki ? "rpki" : "NULL") + " FROM routes ";
    const std::string order = " ORDER BY first, bits, origin";
    between_ = prepare_directory_statement(
        db_, columns + "WHERE first >= ?1 AND first < ?2" + order);
    from_ =
        prepare_directory_statement(db_, columns + "WHERE first >= ?1" + order);
    // Reserved room is only address space until written, so an upper
    // bound costs nothing and spares the copies of growing by doubling;
    // twice a thread's share, which the ranges handed out seldom exceed.
    const size_t rows = std::min(size_hint, 2 * size_hint / threads);
    // Each row is an origin; the first of a route adds its head and text.
    routes_.bytes.reserve(rows * (sizeof(StoredOrigin) + kRouteHeadBytes + 24));
    // Either family may hold them all.
    reserve(v4_, rows);
    reserve(v6_, rows);
  }

  // Reads the rows whose first lies from `low` up to `high` (or the end).
  void read(const Address16& low, const Address16* high);

 private:
  void add_route(const unsigned char* first, int bits, std::string_view prefix);
  void add_origin(sqlite3_stmt* rows);

  sqlite3* db_;
  size_t segment_;
  RouteSegment& routes_;
  FamilyPart<V4Key>& v4_;
  FamilyPart<V6Key>& v6_;
  Statement between_;
  Statement from_;
  size_t current_place_ = 0;  // the route whose origins are being read
  // The state of the row before, looked up again only when it changes.
  std::string_view last_rpki_;
  uint32_t last_rpki_index_ = 0;
};

void SegmentReader::read(const Address16& low, const Address16* high) {
  sqlite3_stmt* rows = high != nullptr ? between_.get() : from_.get();
  sqlite3_reset(rows);
  bind_address(db_, rows, 1, low);
  if (high != nullptr) bind_address(db_, rows, 2, *high);
  unsigned char current[16] = {};
  int current_bits = -1;
  bool current_kept = false;
  while (step_directory(db_, rows, "read routes")) {
    const void* first = sqlite3_column_blob(rows, 0);
    const int first_size = sqlite3_column_bytes(rows, 0);
    const int bits = sqlite3_column_int(rows, 1);
    if (first_size != 16 || bits < 0 || bits > 128) continue;
    if (bits != current_bits || std::memcmp(first, current, 16) != 0) {
      std::memcpy(current, first, 16);
      current_bits = bits;
      const std::string_view prefix = column_text(rows, 3);
      current_kept =
          host_bits_clear(current, bits) && prefix.size() <= UINT16_MAX;
      if (current_kept) add_route(current, bits, prefix);
    }
    if (current_kept) add_origin(rows);
  }
  sqlite3_reset(rows);
}

void SegmentReader::add_route(const unsigned char* first, int bits,
                              std::string_view prefix) {
  HugeVector<std::byte>& bytes = routes_.bytes;
  const size_t place = bytes.size() / 8;
  if (place >= kPlaceMask) throw std::length_error("too many routes");
  const uint32_t id = static_cast<uint32_t>(segment_ << kSegmentShift | place);
  Address16 address;
  std::memcpy(address.data(), first, 16);
  const bool is_v4 =
      bits >= kIpv4MappedBits && std::memcmp(first, kMappedHead, 12) == 0;
  const int family_bits = is_v4 ? bits - kIpv4MappedBits : bits;
  if (is_v4) {
    v4_.keys.push_back(v4_key(address));
    v4_.bits.push_back(static_cast<uint8_t>(family_bits));
    v4_.ids.push_back(id);
  } else {
    v6_.keys.push_back(v6_key(address));
    v6_.bits.push_back(static_cast<uint8_t>(family_bits));
    v6_.ids.push_back(id);
  }
  RouteHead head;
  head.prefix_size = static_cast<uint16_t>(prefix.size());
  head.bits = static_cast<uint8_t>(family_bits);
  bytes.resize(bytes.size() + kRouteHeadBytes + padded_to_words(prefix.size()));
  std::byte* const route = bytes.data() + place * 8;
  std::memcpy(route, &head, sizeof head);
  std::memcpy(route + kRouteHeadBytes, prefix.data(), prefix.size());
  current_place_ = place;
  ++routes_.route_count;
}

void SegmentReader::add_origin(sqlite3_stmt* rows) {
  const int64_t peers = sqlite3_column_int64(rows, 4);
  const std::string_view state = column_text(rows, 5);
  if (state != last_rpki_) {
    std::vector<std::string>& texts = routes_.rpki_texts;
    const auto known = std::find(texts.begin(), texts.end(), state);
    last_rpki_index_ = static_cast<uint32_t>(known - texts.begin());
    if (known == texts.end()) texts.emplace_back(state);
    last_rpki_ = texts[last_rpki_index_];
  }
  HugeVector<std::byte>& bytes = routes_.bytes;
  const size_t at = bytes.size();
  StoredOrigin origin;
  origin.asn = sqlite3_column_int64(rows, 2);
  constexpr int64_t kMostPeers = int64_t{1} << (kPeersBits - 1);
  constexpr uint64_t kPeersMask = (uint64_t{1} << kPeersBits) - 1;
  if (peers >= -kMostPeers && peers < kMostPeers &&
      last_rpki_index_ < (kWideOrigin >> kPeersBits)) {
    origin.peers_and_state = uint64_t{last_rpki_index_} << kPeersBits |
                             (static_cast<uint64_t>(peers) & kPeersMask);
  } else {
    origin.peers_and_state = kWideOrigin;
    routes_.wide_origins[at] = {peers, last_rpki_index_};
  }
  bytes.resize(at + sizeof origin);
  std::memcpy(bytes.data() + at, &origin, sizeof origin);
  ++routes_.head(static_cast<uint32_t>(current_place_)).origin_count;
}

}  // namespace

LoadedRoutes load_routes(std::span<sqlite3* const> connections,
                         size_t size_hint) {
  const size_t threads =
      std::clamp<size_t>(connections.size(), 1, kMostSegments);
  const bool has_rpki = has_rpki_column(connections[0]);
  const std::vector<Address16> starts = range_starts();
  LoadedRoutes loaded;
  loaded.segments.resize(threads);
  loaded.v4.resize(threads);
  loaded.v6.resize(threads);
  loaded.ranges.resize(starts.size());
  std::atomic<size_t> next_range{0};
  std::vector<std::exception_ptr> failures(threads);
  const auto read_ranges = [&](size_t segment) {
    try {
      SegmentReader reader(connections[segment], has_rpki, segment, threads,
                           size_hint, loaded);
      for (size_t at; (at = next_range.fetch_add(1)) < starts.size();) {
        LoadedRoutes::Range& range = loaded.ranges[at];
        range.segment = segment;
        range.v4_begin = loaded.v4[segment].keys.size();
        range.v6_begin = loaded.v6[segment].keys.size();
        reader.read(starts[at],
                    at + 1 < starts.size() ? &starts[at + 1] : nullptr);
        range.v4_end = loaded.v4[segment].keys.size();
        range.v6_end = loaded.v6[segment].keys.size();
      }
    } catch (...) {
      failures[segment] = std::current_exception();
      next_range = starts.size();  // the others stop at their next range
    }
  };
  {
    std::vector<std::jthread> helpers;  // joined on every way out
    for (size_t segment = 1; segment < threads; ++segment) {
      try {
        helpers.emplace_back(read_ranges, segment);
      } catch (const std::system_error&) {
        break;  // fewer threads read the ranges all the same
      }
    }
    read_ranges(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return loaded;
}

}  // namespace tessarin::lookup_tool
