#include "lookup_tool/route_table.h"

#include <algorithm>
#include <cstring>

#include "base/sqlite_handles.h"
#include "lookups/directory.h"

namespace tessarin::lookup_tool {
namespace {

constexpr unsigned char kMappedHead[12] = {0, 0, 0, 0, 0,    0,
                                           0, 0, 0, 0, 0xff, 0xff};

// Whether `routes` has the column of validation states, which directories
// built before it lack.
bool has_rpki_column(sqlite3* db) {
  Statement statement = prepare_directory_statement(
      db,
      "SELECT 1 FROM pragma_table_info('routes') WHERE name = 'rpki' "
      "COLLATE NOCASE");
  return step_directory(db, statement.get(), "read routes");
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

}  // namespace

RouteTable::RouteTable(sqlite3* db, size_t size_hint) {
  // Reserved room is only address space until written, so an upper bound
  // costs nothing and spares the copies of growing by doubling.
  routes_.reserve(size_hint + 1);
  origins_.reserve(size_hint);
  prefixes_.reserve(size_hint * 20);
  v4_.reserve(size_hint);
  v6_.reserve(size_hint);
  read_rows(db);
  routes_.push_back({static_cast<uint32_t>(prefixes_.size()),
                     static_cast<uint32_t>(origins_.size()), kNoRoute, 0, 0});
  HugeVector<uint32_t> parents(routes_.size(), kNoRoute);
  v4_.finish(parents);
  v6_.finish(parents);
  for (size_t id = 0; id + 1 < routes_.size(); ++id) {
    routes_[id].parent = parents[id];
  }
}

// The rows in key order: the table is stored that way, so this reads it
// from end to end without sorting. Columns are read in their stored order
// (the key first), which the engine decodes fastest.
void RouteTable::read_rows(sqlite3* db) {
  const std::string rpki = has_rpki_column(db) ? "rpki" : "NULL";
  Statement statement = prepare_directory_statement(
      db, "SELECT first, bits, origin, prefix, peers, " + rpki +
              " FROM routes ORDER BY first, bits, origin");
  sqlite3_stmt* rows = statement.get();
  unsigned char current[16] = {};
  int current_bits = -1;
  bool current_kept = false;
  // The state of the row before, looked up again only when it changes.
  std::string_view last_rpki;
  uint32_t last_rpki_index = 0;
  while (step_directory(db, rows, "read routes")) {
    const void* first = sqlite3_column_blob(rows, 0);
    const int first_size = sqlite3_column_bytes(rows, 0);
    const int bits = sqlite3_column_int(rows, 1);
    if (first_size != 16 || bits < 0 || bits > 128) continue;
    if (bits != current_bits || std::memcmp(first, current, 16) != 0) {
      std::memcpy(current, first, 16);
      current_bits = bits;
      const std::string_view prefix = column_text(rows, 3);
      current_kept = host_bits_clear(current, bits) &&
                     prefix.size() <= UINT16_MAX &&
                     routes_.size() < kNoRoute - 1;
      if (!current_kept) continue;
      const uint32_t id = static_cast<uint32_t>(routes_.size());
      const bool is_v4 =
          bits >= kIpv4MappedBits && std::memcmp(current, kMappedHead, 12) == 0;
      Address16 address;
      std::memcpy(address.data(), current, 16);
      if (is_v4) {
        v4_.add(v4_key(address), bits - kIpv4MappedBits, id);
      } else {
        v6_.add(v6_key(address), bits, id);
      }
      routes_.push_back(
          {static_cast<uint32_t>(prefixes_.size()),
           static_cast<uint32_t>(origins_.size()), kNoRoute,
           static_cast<uint16_t>(prefix.size()),
           static_cast<uint8_t>(is_v4 ? bits - kIpv4MappedBits : bits)});
      prefixes_.insert(prefixes_.end(), prefix.begin(), prefix.end());
    } else if (!current_kept) {
      continue;
    }
    StoredOrigin origin;
    origin.asn = sqlite3_column_int64(rows, 2);
    origin.peers = sqlite3_column_int64(rows, 4);
    const std::string_view state = column_text(rows, 5);
    if (state != last_rpki) {
      const auto known =
          std::find(rpki_texts_.begin(), rpki_texts_.end(), state);
      last_rpki_index = static_cast<uint32_t>(known - rpki_texts_.begin());
      if (known == rpki_texts_.end()) rpki_texts_.emplace_back(state);
      last_rpki = rpki_texts_[last_rpki_index];
    }
    origin.rpki = last_rpki_index;
    origins_.push_back(origin);
  }
}

uint32_t RouteTable::covering(const IpPrefix& term) const {
  uint32_t id = term.is_v4 ? v4_.longest_match(v4_key(term.first))
                           : v6_.longest_match(v6_key(term.first));
  // The most specific route holding the term's first address may lie
  // inside the term; the routes holding it are its parents, longest first.
  const int bits = term.length();
  if (bits == (term.is_v4 ? 32 : 128)) return id;  // nothing is longer
  while (id != kNoRoute && routes_[id].bits > bits) id = routes_[id].parent;
  return id;
}

size_t RouteTable::memory_bytes() const {
  size_t bytes = routes_.size() * sizeof(Route) + prefixes_.size() +
                 origins_.size() * sizeof(StoredOrigin) + v4_.memory_bytes() +
                 v6_.memory_bytes();
  for (const std::string& text : rpki_texts_) bytes += text.capacity();
  return bytes;
}

}  // namespace tessarin::lookup_tool
