#include "lookups/vrp_lookup.h"

#include <algorithm>
#include <cstring>

#include "lookups/directory.h"
#include "lookups/route_lookup.h"

namespace tessarin {

bool has_vrps_table(sqlite3* db) { return has_table(db, "vrps"); }

VrpLookup::VrpLookup(sqlite3* db) : db_(db) {
  nested_ = has_column(db_, "vrps", kEnclosingBitsColumn);
  at_or_below_ = prepare_directory_statement(
      db_, std::string("SELECT first, bits, prefix, asn, max_length, ta, ") +
               (nested_ ? "enclosing_bits" : "NULL") +
               " FROM vrps WHERE first <= ?1 ORDER BY first DESC, bits DESC");
  // The walk stops at the shortest lengths that occur. Any length of 96
  // bits or more may be an IPv4 one; the least of those bounds the IPv4
  // lengths from below, and the least of all every length.
  if (nested_ || !has_table(db_, "vrp_lengths")) return;
  Statement bounds = prepare_directory_statement(
      db_,
      "SELECT (SELECT min(bits) FROM vrp_lengths WHERE bits >= 96), "
      "(SELECT min(bits) FROM vrp_lengths)");
  if (step_directory(db_, bounds.get(), "read ROAs")) {
    if (sqlite3_column_type(bounds.get(), 0) != SQLITE_NULL) {
      shortest_v4_ = sqlite3_column_int(bounds.get(), 0);
    }
    if (sqlite3_column_type(bounds.get(), 1) != SQLITE_NULL) {
      shortest_ = sqlite3_column_int(bounds.get(), 1);
    }
  }
}

std::vector<Roa> VrpLookup::covering(const IpPrefix& prefix) {
  std::vector<Roa> found;
  if (nested_) {
    covering_by_nesting(prefix, found);
  } else {
    covering_by_walk(prefix, found);
  }
  sqlite3_reset(at_or_below_.get());
  std::sort(found.begin(), found.end(), [](const Roa& a, const Roa& b) {
    if (a.bits != b.bits) return a.bits < b.bits;
    if (a.asn != b.asn) return a.asn < b.asn;
    return a.max_length < b.max_length;
  });
  return found;
}

int VrpLookup::add_rows_at(sqlite3_stmt* statement, const Address16& start,
                           const IpPrefix& prefix, std::vector<Roa>& found) {
  const int shortest = shortest_covering_bits(prefix.is_v4);
  int enclosing = -1;
  do {
    if (sqlite3_column_bytes(statement, 0) != 16 ||
        std::memcmp(sqlite3_column_blob(statement, 0), start.data(), 16) != 0) {
      break;
    }
    if (sqlite3_column_type(statement, 6) != SQLITE_NULL) {
      enclosing = sqlite3_column_int(statement, 6);
    }
    // Those no longer than the prefix whose start is its first address cut
    // to their length hold it.
    const int bits = sqlite3_column_int(statement, 1);
    if (bits > prefix.bits || bits < shortest) continue;
    if (prefix_of(prefix.first, bits).first != start) continue;
    found.push_back({column_string(statement, 2),
                     sqlite3_column_int64(statement, 3),
                     sqlite3_column_int(statement, 4),
                     column_string(statement, 5), bits, prefix.is_v4});
  } while (step_directory(db_, statement, "read ROAs"));
  return enclosing;
}

// Every VRP covering the prefix holds its first address, so it starts at or
// below the greatest start F at or below that address, and holds F too:
// prefixes nest or do not meet, and one starting past F would be nearer.
// They are therefore among the rows at F and at the starts F's enclosing
// lengths chain to, each shorter than the last.
void VrpLookup::covering_by_nesting(const IpPrefix& prefix,
                                    std::vector<Roa>& found) {
  const int shortest = shortest_covering_bits(prefix.is_v4);
  sqlite3_stmt* statement = at_or_below_.get();
  Address16 at = prefix.first;
  while (true) {
    sqlite3_reset(statement);
    // `at` outlives every step of this seek.
    const int code = sqlite3_bind_blob(
        statement, 1, at.data(), static_cast<int>(at.size()), SQLITE_STATIC);
    if (code != SQLITE_OK) fail_directory(db_, code, "bind prefix");
    if (!step_directory(db_, statement, "read ROAs")) return;
    if (sqlite3_column_bytes(statement, 0) != 16) return;
    Address16 start{};
    std::memcpy(start.data(), sqlite3_column_blob(statement, 0), start.size());
    const int enclosing = add_rows_at(statement, start, prefix, found);
    // Below the family's space what encloses it covers none of its terms.
    if (enclosing < shortest) return;
    at = prefix_of(start, enclosing).first;
  }
}

// The VRPs covering the prefix start at its first address cut to their own
// length. Walking down from that address, the greatest VRP start F shares
// some s bits with it: a VRP starting above F would be nearer, and one
// starting between the address cut to s bits and F shares more than s bits
// yet starts below the address cut to that many, so covers nothing. The
// next candidate is therefore the address cut to s itself, then whatever
// lies below it. Each seek thus moves to a shorter shared length: a handful
// per term, where a probe of every length that occurs costs a seek each.
void VrpLookup::covering_by_walk(const IpPrefix& prefix,
                                 std::vector<Roa>& found) {
  const int shortest = shortest_covering_bits(prefix.is_v4);
  const int shortest_stored = prefix.is_v4 ? shortest_v4_ : shortest_;
  sqlite3_stmt* statement = at_or_below_.get();
  Address16 below = prefix.first;  // seek the greatest start at or below
  while (true) {
    sqlite3_reset(statement);
    // `below` outlives every step of this seek.
    const int code =
        sqlite3_bind_blob(statement, 1, below.data(),
                          static_cast<int>(below.size()), SQLITE_STATIC);
    if (code != SQLITE_OK) fail_directory(db_, code, "bind prefix");
    if (!step_directory(db_, statement, "read ROAs")) break;
    Address16 start{};
    const void* blob = sqlite3_column_blob(statement, 0);
    const int size = sqlite3_column_bytes(statement, 0);
    if (size != 16) break;  // not the 16-byte form: nothing to compare
    std::memcpy(start.data(), blob, start.size());
    int shared = 0;
    while (shared < 128 && ((start[shared / 8] ^ prefix.first[shared / 8]) &
                            (0x80 >> (shared % 8))) == 0) {
      ++shared;
    }
    shared = std::min(shared, prefix.bits);
    // Below the family, or shorter than any VRP: nothing further down can
    // cover it.
    if (shared < shortest || shared < shortest_stored) break;
    add_rows_at(statement, start, prefix, found);
    const Address16 cut = prefix_of(prefix.first, shared).first;
    if (cut < start) {
      below = cut;
    } else {
      // Just below `start`; nothing lies below the lowest address.
      int i = 15;
      while (i >= 0 && start[i] == 0) start[i--] = 0xff;
      if (i < 0) break;
      --start[i];
      below = start;
    }
  }
}

std::vector<CoveringVrp> covering_vrps(const std::vector<Roa>& roas) {
  std::vector<CoveringVrp> vrps;
  vrps.reserve(roas.size());
  for (const Roa& roa : roas) {
    vrps.push_back({roa.asn, roa.is_v4 ? roa.max_length + kIpv4MappedBits
                                       : roa.max_length});
  }
  return vrps;
}

}  // namespace tessarin
