// The Internet exchanges as the directory stores them: what
// tessarin-directory writes and the console reads, given once for both.
//
// Words: an *exchange* is an Internet exchange (IX); it runs one or more
// LANs, each with its *peering LAN* prefixes, the address space its members'
// routers share; a *port* is one member's address on such a LAN. A "peer"
// alone is never one of these: it is a route collector's peer that sees a
// route (routes.peers).
#ifndef TESSARIN_BASE_EXCHANGES_TABLE_H_
#define TESSARIN_BASE_EXCHANGES_TABLE_H_

#include <string_view>

namespace tessarin {

// One row per exchange, by PeeringDB's id; the texts as PeeringDB gives
// them, empty where it gives none.
inline constexpr std::string_view kCreateExchangesTable =
    "CREATE TABLE exchanges ("
    "id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL, "
    "country TEXT NOT NULL)";

// The peering LAN prefixes: `prefix` in its family's usual text, `first`
// and `bits` in the 16-byte form exactly as routes holds them
// (base/routes_table.h), so that the LANs covering an address are the same
// point lookups of (first, bits); `lan` is PeeringDB's LAN id, `exchange`
// the exchange that runs it.
inline constexpr std::string_view kCreateExchangePrefixesTable =
    "CREATE TABLE exchange_prefixes ("
    "prefix TEXT NOT NULL, first BLOB NOT NULL, bits INTEGER NOT NULL, "
    "exchange INTEGER NOT NULL, lan INTEGER NOT NULL, "
    "PRIMARY KEY (first, bits, lan)) WITHOUT ROWID";

// The ports, one row per address (a port with an IPv4 and an IPv6 address
// is two rows): `address` in its family's usual text, `first` its 16-byte
// form; `asn` the member's ASN as the port record gives it, `speed` in
// Mbit/s, `route_server` 1 when the member takes the exchange's route
// servers' routes, `operational` 0 for a port PeeringDB marks not in
// service (still a port). Every address lies inside a prefix of its LAN in
// exchange_prefixes. The index finds an AS's ports.
inline constexpr std::string_view kCreateExchangePortsTable =
    "CREATE TABLE exchange_ports ("
    "address TEXT NOT NULL, first BLOB NOT NULL, exchange INTEGER NOT NULL, "
    "lan INTEGER NOT NULL, asn INTEGER NOT NULL, speed INTEGER NOT NULL, "
    "route_server INTEGER NOT NULL, operational INTEGER NOT NULL, "
    "PRIMARY KEY (first, lan, asn)) WITHOUT ROWID";
inline constexpr std::string_view kCreateExchangePortsIndex =
    "CREATE INDEX exchange_ports_by_asn ON exchange_ports (asn)";

// The column the table `asn` gains when the directory was built with
// exchange data, last (after the relationships' columns when it has them):
// how many distinct exchanges the row's ASN has at least one port at, 0
// where none. A directory built without exchange data has neither this
// column nor the tables above.
inline constexpr std::string_view kExchangesColumn = "exchanges";

}  // namespace tessarin

#endif  // TESSARIN_BASE_EXCHANGES_TABLE_H_
