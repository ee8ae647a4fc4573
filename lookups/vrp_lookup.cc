#include "lookups/vrp_lookup.h"

#include "lookups/directory.h"
#include "lookups/route_lookup.h"

namespace tessarin {

bool has_vrps_table(sqlite3* db) { return has_table(db, "vrps"); }

VrpLookup::VrpLookup(sqlite3* db) : db_(db) {
  if (has_table(db_, "vrp_lengths")) {
    Statement lengths = prepare_directory_statement(
        db_, "SELECT bits FROM vrp_lengths ORDER BY bits");
    while (step_directory(db_, lengths.get(), "read ROAs")) {
      lengths_.push_back(sqlite3_column_int(lengths.get(), 0));
    }
  } else {
    for (int bits = 0; bits <= 128; ++bits) lengths_.push_back(bits);
  }
  at_ = prepare_directory_statement(
      db_,
      "SELECT prefix, asn, max_length, ta FROM vrps "
      "WHERE first = ?1 AND bits = ?2 ORDER BY asn, max_length");
}

std::vector<Roa> VrpLookup::covering(const IpPrefix& prefix) {
  std::vector<Roa> found;
  const int shortest = shortest_covering_bits(prefix.is_v4);
  sqlite3_stmt* statement = at_.get();
  for (int bits : lengths_) {
    if (bits < shortest) continue;
    if (bits > prefix.bits) break;
    const Address16 first = prefix_of(prefix.first, bits).first;
    sqlite3_reset(statement);
    // Both outlive every step of this probe.
    int code = sqlite3_bind_blob(statement, 1, first.data(),
                                 static_cast<int>(first.size()), SQLITE_STATIC);
    if (code == SQLITE_OK) code = sqlite3_bind_int(statement, 2, bits);
    if (code != SQLITE_OK) fail_directory(db_, code, "bind prefix");
    while (step_directory(db_, statement, "read ROAs")) {
      found.push_back({column_string(statement, 0),
                       sqlite3_column_int64(statement, 1),
                       sqlite3_column_int(statement, 2),
                       column_string(statement, 3), bits, prefix.is_v4});
    }
  }
  sqlite3_reset(statement);
  return found;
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
