// The RPKI's validated ROA payloads (VRPs) covering a route or a term, read
// from the directory's `vrps` table (base/rpki_table.h): what the page names
// to say why a route is invalid and which ROAs cover a term.
#ifndef TESSARIN_LOOKUPS_VRP_LOOKUP_H_
#define TESSARIN_LOOKUPS_VRP_LOOKUP_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ip_prefix.h"
#include "base/rpki_table.h"
#include "base/sqlite_handles.h"

namespace tessarin {

// One VRP, as a ROA is named to the user.
struct Roa {
  std::string prefix;  // as the VRP source wrote it
  int64_t asn = 0;     // the origin it authorises; 0 for none
  int max_length = 0;  // as the family writes lengths
  std::string ta;      // trust anchor, possibly empty
  int bits = 0;        // its own length, in the 16-byte form
  bool is_v4 = false;
};

// True when the connection's directory holds VRPs (a `vrps` table). Throws
// Failure on an engine failure.
bool has_vrps_table(sqlite3* db);

class VrpLookup {
 public:
  // Prepares the lookups on `db`, which must have a `vrps` table and must
  // outlive this object. Throws Failure on an engine failure.
  explicit VrpLookup(sqlite3* db);

  // Every VRP covering `prefix` (same family, no longer, the same leading
  // bits), shortest first, then by ASN and maximum length. Throws Failure on
  // an engine failure.
  std::vector<Roa> covering(const IpPrefix& prefix);

 private:
  // The two ways to the same VRPs: by the enclosing lengths the table keeps,
  // or, in a table without them, by walking down from the address.
  void covering_by_nesting(const IpPrefix& prefix, std::vector<Roa>& found);
  void covering_by_walk(const IpPrefix& prefix, std::vector<Roa>& found);
  // Adds the rows of `statement` at its current `start`, longest first,
  // that cover `prefix`; leaves it past them. Returns the start's enclosing
  // length, or -1 where none is stored.
  int add_rows_at(sqlite3_stmt* statement, const Address16& start,
                  const IpPrefix& prefix, std::vector<Roa>& found);

  sqlite3* db_;
  bool nested_ = false;    // the table has enclosing_bits
  Statement at_or_below_;  // the rows of the greatest first at or below
  // The shortest VRP lengths that occur in IPv4 and in all (the 16-byte
  // form's bits): a walk that shares fewer bits than these is over.
  int shortest_v4_ = kIpv4MappedBits;
  int shortest_ = 0;
};

// The VRPs of `roas` in the form validation takes.
std::vector<CoveringVrp> covering_vrps(const std::vector<Roa>& roas);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_VRP_LOOKUP_H_
