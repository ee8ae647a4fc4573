// What the directory knows about one AS, for its page: its row, its links
// (providers, customers and peer networks, each with the neighbour's row and
// customer cone), the routes it originates, its ports at Internet exchanges
// and the dates of the data.
#ifndef TESSARIN_LOOKUPS_AS_PROFILE_H_
#define TESSARIN_LOOKUPS_AS_PROFILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/directory_row.h"
#include "lookups/data_ages.h"
#include "lookups/exchange_facts.h"

namespace tessarin {

// The most neighbours of each relation, the most routes and the most ports
// at Internet exchanges a page lists; the rest are counted.
inline constexpr size_t kMaxListedNeighbours = 1000;
inline constexpr size_t kMaxListedAsRoutes = 1000;
inline constexpr size_t kMaxListedPorts = 1000;

// An AS's link counts (base/links_table.h); 0, 0, 0 and 1 for an AS
// without links.
struct LinkCounts {
  int64_t providers = 0;
  int64_t customers = 0;
  int64_t peer_networks = 0;
  int64_t customer_cone = 1;
};

// One neighbour of the AS, seen from the AS.
struct Neighbour {
  uint32_t asn = 0;
  int64_t customer_cone = 1;
  std::string source;  // the publisher's source field; empty when none
  // The neighbour's directory row; nullopt when the directory has none.
  std::optional<DirectoryRow> row;
};

// The neighbours of one relation: the first `listed`, ordered by customer
// cone (largest first) then ASN (smallest first), and how many there are.
struct NeighbourList {
  std::vector<Neighbour> listed;
  uint64_t total = 0;
};

// One route the AS originates, as the routes table holds it.
struct AsRoute {
  std::string prefix;
  int64_t peers = 0;  // the route collectors' peers that see it
  std::string rpki;   // its state's text; empty without VRPs
};

// One of the AS's ports at an Internet exchange, with that exchange.
struct AsPort {
  Exchange exchange;  // empty texts where the directory names no exchange
  ExchangePort port;
};

// How many ports the AS has at Internet exchanges, and at how many
// distinct exchanges.
struct PortCounts {
  uint64_t ports = 0;
  uint64_t exchanges = 0;
};

struct AsProfile {
  uint32_t asn = 0;
  // The names of every column of `asn`, as stored.
  std::vector<std::string> columns;
  // The AS's directory row; nullopt when the directory has none.
  std::optional<DirectoryRow> row;

  bool has_links = false;  // the directory holds links (and link_counts)
  LinkCounts counts;
  NeighbourList providers;
  NeighbourList customers;
  NeighbourList peer_networks;

  bool has_routes = false;  // the directory holds a routes table
  bool has_vrps = false;    // ... and VRPs: routes carry their states
  // IPv4 routes first, then IPv6, each in address order; at most
  // kMaxListedAsRoutes in all.
  std::vector<AsRoute> routes;
  uint64_t routes_total = 0;

  // The directory holds the exchange tables (has_exchange_tables).
  bool has_exchanges = false;
  // Ordered by exchange name (ASCII letters in either case alike), exchange
  // id, LAN, then address, IPv4 before IPv6; at most kMaxListedPorts.
  std::vector<AsPort> ports;
  PortCounts port_counts;

  // The dates of the directory's downloaded sources (empty for a directory
  // built from files on the command line).
  std::vector<DataAge> ages;
};

// Everything the page of `asn` shows, read from directory file `db_file` on
// one connection in one read transaction (closed on every path), with at
// most kMaxListedNeighbours neighbours of each relation, kMaxListedAsRoutes
// routes and kMaxListedPorts ports listed. Throws Failure on an engine failure,
// a missing `asn` table included, and on invalid UTF-8 in a value.
AsProfile look_up_as(uint32_t asn, const std::string& db_file);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_AS_PROFILE_H_
