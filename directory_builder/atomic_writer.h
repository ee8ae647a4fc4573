// Writing the directory so that readers only ever see a whole one: a new
// SQLite file beside the target, renamed over it once complete.
#ifndef TESSARIN_DIRECTORY_BUILDER_ATOMIC_WRITER_H_
#define TESSARIN_DIRECTORY_BUILDER_ATOMIC_WRITER_H_

#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "base/rpki_table.h"
#include "directory_builder/exchange_set.h"
#include "directory_builder/link_graph.h"
#include "directory_builder/link_set.h"
#include "directory_builder/merge.h"
#include "directory_builder/provenance.h"
#include "directory_builder/route_set.h"
#include "directory_builder/vrp_set.h"

namespace tessarin::directory_builder {

// The output could not be written or put in place; the message says which
// step failed and why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a build read of routing data, for the directory's tables; each part
// may be missing.
struct RoutingTables {
  const RouteSet* routes = nullptr;  // finished
  const VrpSet* vrps = nullptr;      // finished
  // One per route of `routes` when VRPs were read; empty otherwise.
  std::span<const RpkiState> states;
  // The relationships' links (finished) and their graph, both or neither.
  const LinkSet* links = nullptr;
  const LinkGraph* link_graph = nullptr;
  // The exchanges (finished), when exchange data was read.
  const ExchangeSet* exchanges = nullptr;
};

// Writes `rows`, in order, as the table `asn` (asn, name, type, location,
// all TEXT NOT NULL; routes_v4, routes_v6, routes_valid, routes_invalid,
// INTEGER NOT NULL: the routes in `routing.routes` each row's ASN
// originates per family, and how many of them `routing.states` holds valid
// and invalid; 0 without them; with `routing.link_graph`, also providers,
// customers, peer_networks and customer_cone, INTEGER NOT NULL, 0, 0, 0
// and 1 for an AS without links; with `routing.exchanges`, last, exchanges,
// INTEGER NOT NULL, 0 for an AS without ports) with the index asn_by_asn of
// a new SQLite file in `target`'s folder; the exchanges, when given, as its
// tables exchanges, exchange_prefixes and exchange_ports
// (exchanges_writer.h); the links, when given, as its tables links and
// link_counts (links_writer.h); the routes, when given, as its tables routes
// and route_lengths (routes_writer.h), their states in routes.rpki; the
// VRPs, when given, as vrps and vrp_lengths (vrps_writer.h); `provenance`,
// when given, as its table directory_sources. Flushes it to disk and renames
// it over `target`, taking over `target`'s permissions when it exists (0644
// otherwise). `should_stop` is asked before each row. On a failure
// (OutputError) or a stop (Interrupted) the new file is removed and `target`
// is left as it was.
void write_directory(const std::filesystem::path& target,
                     const std::vector<DirectoryEntry>& rows,
                     const std::function<bool()>& should_stop,
                     const std::vector<SourceProvenance>& provenance = {},
                     const RoutingTables& routing = {});

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_ATOMIC_WRITER_H_
