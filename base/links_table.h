// The AS relationships as the directory stores them: what tessarin-directory
// writes and the AS page reads, given once for both.
//
// Words: a link joins two ASes; seen from one of them, its neighbour is its
// provider (it buys transit from it), its customer (it sells transit to it)
// or one of its peer networks (they exchange their customers' traffic). A
// "peer" alone is never one of these: it is a route collector's peer that
// sees a route (routes.peers).
#ifndef TESSARIN_BASE_LINKS_TABLE_H_
#define TESSARIN_BASE_LINKS_TABLE_H_

#include <string_view>

namespace tessarin {

// Both directions of every link, one row per (asn, neighbour): `relation`
// is what `neighbour` is to `asn` (kProviderRelation, kCustomerRelation or
// kPeerNetworkRelation), `source` the publisher's account of how the link
// was seen as it writes it ("bgp", "mlp", "bgp,mlp"), NULL where the file
// gives none. The key clusters the rows of one AS together.
inline constexpr std::string_view kCreateLinksTable =
    "CREATE TABLE links ("
    "asn INTEGER NOT NULL, neighbour INTEGER NOT NULL, "
    "relation TEXT NOT NULL, source TEXT, "
    "PRIMARY KEY (asn, neighbour)) WITHOUT ROWID";

inline constexpr std::string_view kProviderRelation = "provider";
inline constexpr std::string_view kCustomerRelation = "customer";
inline constexpr std::string_view kPeerNetworkRelation = "peer_network";

// The counts of every AS that appears in `links`, whether or not the table
// `asn` has a row for it: how many providers, customers and peer networks
// it has, and its customer cone: the distinct ASes reachable from it by
// following provider-to-customer links any number of times, itself
// included (1 for an AS without customers).
inline constexpr std::string_view kCreateLinkCountsTable =
    "CREATE TABLE link_counts ("
    "asn INTEGER PRIMARY KEY, providers INTEGER NOT NULL, "
    "customers INTEGER NOT NULL, peer_networks INTEGER NOT NULL, "
    "customer_cone INTEGER NOT NULL)";

// The columns the table `asn` gains, after the route counts, when the
// directory was built with relationships: the same four counts (0, 0, 0 and
// 1 for a row whose AS has no link). A directory built without them has
// neither these columns nor the tables above.
inline constexpr std::string_view kProvidersColumn = "providers";
inline constexpr std::string_view kCustomersColumn = "customers";
inline constexpr std::string_view kPeerNetworksColumn = "peer_networks";
inline constexpr std::string_view kCustomerConeColumn = "customer_cone";

}  // namespace tessarin

#endif  // TESSARIN_BASE_LINKS_TABLE_H_
