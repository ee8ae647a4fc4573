// One build from start to end: every source read into the merge, the
// directory written in place, and the account of it for the user.
#ifndef TESSARIN_DIRECTORY_BUILDER_BUILD_H_
#define TESSARIN_DIRECTORY_BUILDER_BUILD_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "directory_builder/provenance.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// A source file as named on the command line, with its format when the user
// gave one (nullopt: recognised by content).
struct SourceFile {
  std::filesystem::path path;
  std::optional<SourceFormat> format;
};

struct SourceReport {
  std::string label;  // the path as given
  SourceFormat format = SourceFormat::kRipeAsNames;
  uint64_t records = 0;   // well-formed records (routes, VRPs) read
  uint64_t rejected = 0;  // malformed lines or objects
  uint64_t repeated = 0;  // ASNs it mentioned again
  // Rows holding at least one value from it: a value, a route it names
  // the row's ASN the origin of, or a VRP it names the ASN in.
  uint64_t filled = 0;
  // A routing snapshot's lines left out: AS-set origins, and routes seen by
  // fewer than kVisiblePeers peers. Its records are the routes kept.
  uint64_t as_sets = 0;
  uint64_t low_visibility = 0;
  // PeeringDB's exchange objects read (port addresses one by one),
  // malformed ones included; kept apart from `records`, a dump's networks.
  uint64_t exchange_objects = 0;
};

struct BuildReport {
  std::string out;
  uint64_t rows = 0;
  uint64_t left_out = 0;  // ASNs the registry marks as not allocated
  std::vector<SourceReport> sources;
  bool has_routes = false;     // a routing snapshot was among the sources
  uint64_t routes = 0;         // rows of the table routes
  uint64_t route_repeats = 0;  // lines repeating a route and origin, merged
  bool has_vrps = false;       // a list of VRPs was among the sources
  uint64_t vrps = 0;           // rows of the table vrps
  uint64_t vrps_read = 0;      // well-formed VRPs read, repeats included
  uint64_t vrps_rejected = 0;  // malformed VRPs skipped
  uint64_t vrp_repeats = 0;    // VRPs read again (same prefix, ASN, length)
  // With routes and VRPs: how many routes are in each state, indexed by
  // RpkiState (base/rpki_table.h).
  std::array<uint64_t, 4> route_states{};
  bool has_links = false;       // a relationships file was among the sources
  uint64_t links = 0;           // distinct linked pairs (rows of links / 2)
  uint64_t links_read = 0;      // well-formed link lines, repeats included
  uint64_t links_rejected = 0;  // malformed lines and self-links skipped
  uint64_t link_repeats = 0;    // lines naming a pair again, agreeing
  uint64_t link_conflicts = 0;  // pairs named with different relations
  uint64_t linked_ases = 0;     // rows of link_counts
  // The largest customer cones, largest first (then by ASN): ASN and size.
  std::vector<std::pair<uint32_t, uint32_t>> largest_cones;
  bool has_exchanges = false;      // exchange objects were among the sources
  uint64_t exchanges = 0;          // rows of exchanges
  uint64_t lan_prefixes = 0;       // rows of exchange_prefixes
  uint64_t ports = 0;              // rows of exchange_ports
  uint64_t exchange_rejected = 0;  // malformed objects, prefixes, addresses
  uint64_t exchange_orphans = 0;   // naming a missing exchange or LAN
  uint64_t ports_outside = 0;      // outside every prefix of their LAN
  uint64_t exchange_repeats = 0;   // objects read again, the first kept
  uint64_t rejected = 0;
  std::vector<std::string> first_rejections;  // "label line N: reason"
};

// How many rejections the report spells out.
inline constexpr size_t kShownRejections = 3;

struct BuildHooks {
  // Asked between records and rows; true stops the build (Interrupted).
  std::function<bool()> should_stop = [] { return false; };
  // When set, receives a status line now and then ("reading F: N records, M
  // ASNs") and an empty line once the status is no longer current.
  std::function<void(const std::string&)> progress;
};

// Identifies every source first, then reads them in order into one merge
// (routing snapshots into one set of routes, VRP lists into one set of
// VRPs, relationships files into one set of links) and writes the directory
// to `out` (see write_directory), with routes when a snapshot was given,
// VRPs when a list was, each route's validation state when both were, and
// the links, every linked AS's counts and customer cone when a
// relationships file was, and the exchanges, their LAN prefixes and ports
// when PeeringDB's exchange listings or a dump were.
// `origins`, when given, holds one entry per source: the download each came
// from, recorded in the table directory_sources; its names label the sources.
// Throws SourceError when a source cannot be opened, identified or read, or
// when the sources name no ASN at all; OutputError when writing fails;
// Interrupted on a stop. In every such case `out` is left as it was.
BuildReport build_directory(const std::filesystem::path& out,
                            const std::vector<SourceFile>& sources,
                            const BuildHooks& hooks,
                            const std::vector<SourceOrigin>& origins = {});

// The report as one line: rows, routes, VRPs, links, exchanges, LAN prefixes
// and ports written (the VRPs, links and exchange objects read, skipped,
// repeated, the conflicting pairs), the largest
// customer cones, the routes in each validation state, then per
// source its records, the rows it filled, repeats, lines left out and
// rejections, then the first rejection reasons.
std::string summary_line(const BuildReport& report);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_BUILD_H_
