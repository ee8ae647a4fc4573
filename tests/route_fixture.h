// Directory files with a `routes` table for the address search's tests,
// written as tessarin-directory writes them: the shared layout of
// base/routes_table.h, only the routes seen by enough peers, the lengths
// that occur, and the index on asn(asn); and VRPs beside them
// (base/rpki_table.h) with each route's validation state.
#ifndef TESSARIN_TESTS_ROUTE_FIXTURE_H_
#define TESSARIN_TESTS_ROUTE_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

// One line of the routing data: origin, prefix as written, peers.
struct RouteLine {
  int64_t origin;
  std::string prefix;
  int64_t peers;
};

// `count` IPv4 host routes from 10.0.0.0/32 up, each seen by `peers` peers,
// their origins taking turns from `first_origin` to first_origin +
// `origins` - 1: a table of any size for tests of the limits.
std::vector<RouteLine> host_routes(int count, int64_t first_origin, int origins,
                                   int64_t peers);

struct RouteTableShape {
  bool route_lengths = true;  // write the table of lengths
  bool asn_index = true;      // CREATE INDEX asn_by_asn ON asn(asn)
  // The index routes_by_origin (base/routes_table.h), which directories
  // built before it lack.
  bool origin_index = true;
};

// Adds the `routes` table (and, per `shape`, `route_lengths` and the index
// on asn(asn)) to the database file `path` holding `lines` seen by at least
// kVisiblePeers peers, in one transaction. Throws std::runtime_error when a
// prefix does not read or a statement fails.
void write_routes(const std::filesystem::path& path,
                  const std::vector<RouteLine>& lines,
                  RouteTableShape shape = {});

// One VRP: the origin it authorises (0: none), its prefix as written, its
// maximum length as its family counts it (24 for an IPv4 /24), its trust
// anchor.
struct VrpLine {
  int64_t asn;
  std::string prefix;
  int max_length;
  std::string ta = "ripe";
};

// Adds the tables `vrps` and `vrp_lengths` (base/rpki_table.h) to the
// database file `path` holding `vrps` (a repeat of a prefix, ASN and
// maximum length kept once), and, when the file has a `routes` table (from
// write_routes), sets every route's `rpki` to its state by validate_origin
// over the VRPs that cover it, as tessarin-directory does. The asn table is
// left alone. Throws std::runtime_error when a prefix does not read or a
// statement fails.
void write_vrps(const std::filesystem::path& path,
                const std::vector<VrpLine>& vrps);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_ROUTE_FIXTURE_H_
