// The RPKI's validated ROA payloads (VRPs) as the directory stores them,
// and the route origin validation state (RFC 6811) each route gets from
// them: what tessarin-directory writes and the address search reads, given
// once for both.
#ifndef TESSARIN_BASE_RPKI_TABLE_H_
#define TESSARIN_BASE_RPKI_TABLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessarin {

// One row per distinct (prefix, asn, max_length). `prefix` is the text as
// the VRP source writes it, `asn` the authorised origin (0: none may
// originate it), `max_length` the longest route it authorises as its family
// writes lengths (24 for an IPv4 /24), `ta` its trust anchor ("" where the
// source names none). `first` and `bits` are the routes table's lookup
// columns (base/routes_table.h). `enclosing_bits` is, for every row at a
// start, the length of the longest VRP prefix that starts below it and holds
// it (its start is `first` cut to that length), NULL when none does: since
// prefixes nest or do not meet, the VRPs covering an address are among the
// rows at the greatest start at or below it and at the starts this chains
// to, a seek each.
inline constexpr std::string_view kCreateVrpsTable =
    "CREATE TABLE vrps ("
    "prefix TEXT NOT NULL, asn INTEGER NOT NULL, max_length INTEGER NOT NULL, "
    "ta TEXT NOT NULL, first BLOB NOT NULL, bits INTEGER NOT NULL, "
    "enclosing_bits INTEGER, "
    "PRIMARY KEY (first, bits, asn, max_length)) WITHOUT ROWID";

// The column above, which directories of an earlier layout lack.
inline constexpr std::string_view kEnclosingBitsColumn = "enclosing_bits";

// The lengths (in the 16-byte form) that occur in `vrps`.
inline constexpr std::string_view kCreateVrpLengthsTable =
    "CREATE TABLE vrp_lengths (bits INTEGER PRIMARY KEY)";

// The column of `routes` that holds each route's state as text (below);
// NULL in a directory built without VRPs.
inline constexpr std::string_view kRpkiColumn = "rpki";

// The columns the `asn` table gains after routes_v4 and routes_v6: how many
// of the ASN's kept routes, both families, are valid and invalid (either
// kind); 0 in a directory built without VRPs.
inline constexpr std::string_view kRoutesValidColumn = "routes_valid";
inline constexpr std::string_view kRoutesInvalidColumn = "routes_invalid";

enum class RpkiState { kValid, kInvalidLength, kInvalidOrigin, kNotFound };

// "valid", "invalid-length", "invalid-origin", "not-found": the text stored
// in routes.rpki and written in the export.
std::string_view rpki_state_text(RpkiState state);

// The state a stored text names, or nullopt for any other text.
std::optional<RpkiState> rpki_state_of(std::string_view text);

// One VRP as validation sees it: the origin it authorises and the longest
// route it allows, in the 16-byte form's bits (an IPv4 max_length of 24 is
// 120).
struct CoveringVrp {
  int64_t asn = 0;
  int max_bits = 0;
};

// The state of a route of `route_bits` bits (16-byte form) from `origin`,
// given every VRP that covers it (same family, VRP length <= the route's,
// equal bits up to the VRP's length): kValid when one names the origin (not
// AS0) and allows the route's length; else kInvalidLength when one names
// the origin; else kInvalidOrigin when any covers it; else kNotFound.
RpkiState validate_origin(int route_bits, int64_t origin,
                          std::span<const CoveringVrp> covering);

}  // namespace tessarin

#endif  // TESSARIN_BASE_RPKI_TABLE_H_
