// The routing snapshot as the directory stores it: what tessarin-directory
// writes and the address search reads, given once for both.
#ifndef TESSARIN_BASE_ROUTES_TABLE_H_
#define TESSARIN_BASE_ROUTES_TABLE_H_

#include <string_view>

namespace tessarin {

// A route is kept when at least this many route-collector peers see it: the
// visibility the live prefix data uses by default, which leaves out routes
// leaked to a handful of peers.
inline constexpr int kVisiblePeers = 10;

// One row per route and origin. `prefix` is the text as RIPE writes it;
// `first` the prefix's lowest address in the 16-byte form (base/ip_prefix.h)
// and `bits` its length in that form (an IPv4 /24 is 120), so that the
// routes covering an address are point lookups of (first, bits) and the
// routes inside a prefix one range of `first`. The key clusters the table on
// exactly that; an origin announcing a prefix is one row. `rpki` (the name
// kRpkiColumn in base/rpki_table.h gives) holds the route's validation
// state's text, NULL in a directory built without VRPs.
inline constexpr std::string_view kCreateRoutesTable =
    "CREATE TABLE routes ("
    "prefix TEXT NOT NULL, origin INTEGER NOT NULL, peers INTEGER NOT NULL, "
    "first BLOB NOT NULL, bits INTEGER NOT NULL, rpki TEXT, "
    "PRIMARY KEY (first, bits, origin)) WITHOUT ROWID";

// The routes of one origin, for the AS page: without it, listing what one AS
// announces would read the whole table.
inline constexpr std::string_view kCreateRoutesByOriginIndex =
    "CREATE INDEX routes_by_origin ON routes (origin)";

// The prefix lengths (in the 16-byte form) that occur in `routes`, so that
// a longest-prefix match probes only lengths that can answer.
inline constexpr std::string_view kCreateRouteLengthsTable =
    "CREATE TABLE route_lengths (bits INTEGER PRIMARY KEY)";

// The columns the directory's `asn` table gains after its first four: how
// many kept routes each ASN originates, per family.
inline constexpr std::string_view kRoutesV4Column = "routes_v4";
inline constexpr std::string_view kRoutesV6Column = "routes_v6";

}  // namespace tessarin

#endif  // TESSARIN_BASE_ROUTES_TABLE_H_
