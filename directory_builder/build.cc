/*
 * Turns a list of source files into one directory database and a report of what went into it.
 * build_directory opens all sources, feeds them through sinks into a merge and into sets of
 * routes, VRPs, links and exchanges, finishes those sets, derives validation states and customer
 * cones, and hands the result to write_directory. Relationships files take their own path through
 * LinkReading, whose failure also stops the reading of the other sources. The order matters: sets
 * are finished before they are counted or combined, and rows are merged before the per-source
 * filled counts are worked out. summary_line then renders the report as text.
 */
#include "directory_builder/build.h"

#include <algorithm>
#include <utility>

#include "base/routes_table.h"
#include "base/rpki_table.h"
#include "directory_builder/atomic_writer.h"
#include "directory_builder/exchange_set.h"
#include "directory_builder/link_graph.h"
#include "directory_builder/link_reading.h"
#include "directory_builder/link_set.h"
#include "directory_builder/merge.h"
#include "directory_builder/readers/sources.h"
#include "directory_builder/route_set.h"
#include "directory_builder/route_validation.h"
#include "directory_builder/source_sinks.h"
#include "directory_builder/vrp_set.h"

namespace tessarin::directory_builder {
namespace {

// `numbers` sorted, each once.
void sort_unique(std::vector<uint32_t>& numbers) {
  std::sort(numbers.begin(), numbers.end());
  // std::unique removes only neighbouring duplicates, so it depends on the sort above.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // Gives back the spare capacity, since build_directory keeps one such list per source until the
  // rows are merged.
  numbers.shrink_to_fit();
}

// The rows (ascending by ASN) whose ASN is among `origins` (ascending).
uint64_t rows_announcing(const std::vector<DirectoryEntry>& rows,
                         const std::vector<uint32_t>& origins) {
  // Both lists are walked once, side by side. Rows 5, 7 and 9 against origins 7, 8 and 9 give 2: 8
  // is passed over because no row has it. An unsorted list would make the walk miss matches.
  uint64_t filled = 0;
  auto origin = origins.begin();
  for (const DirectoryEntry& row : rows) {
    while (origin != origins.end() && *origin < row.number) ++origin;
    if (origin != origins.end() && *origin == row.number) ++filled;
  }
  return filled;
}

std::string count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The ASNs of the links kept from the lines read in [begin, end): those of
// one relationships file, which fill the rows they name.
std::vector<uint32_t> asns_linked_by(const LinkSet& links, uint64_t begin,
                                     uint64_t end) {
  // A stored link carries the order of a single line, so a link found in two files is credited
  // only to the file whose line that order belongs to. An AS with several links is pushed several
  // times, hence the final sort_unique.
  std::vector<uint32_t> asns;
  for (const StoredLink& link : links.links()) {
    if (link.order >= begin && link.order < end) {
      asns.push_back(link.low);
      asns.push_back(link.high);
    }
  }
  sort_unique(asns);
  return asns;
}

// How many of the largest customer cones the summary names.
constexpr size_t kLargestCones = 3;

// Sorts by cone size, largest first, and breaks ties by the lower ASN so that the result does not
// depend on node order. Cones of 10 for AS5, 10 for AS3 and 40 for AS9 come out as AS9, AS3, AS5.
std::vector<std::pair<uint32_t, uint32_t>> largest_cones(
    const LinkGraph& graph) {
  std::vector<std::pair<uint32_t, uint32_t>> cones;
  for (uint32_t node = 0; node < graph.nodes(); ++node) {
    cones.emplace_back(graph.asns()[node], graph.counts(node).customer_cone);
  }
  const auto larger = [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  // A graph may have fewer ASes than kLargestCones; without the minimum, the middle iterator of
  // partial_sort would pass the end.
  const size_t kept = std::min(kLargestCones, cones.size());
  std::partial_sort(cones.begin(), cones.begin() + kept, cones.end(), larger);
  cones.resize(kept);
  return cones;
}

}  // namespace

// `origins` must be empty or run parallel to `sources`: entry i names source i in the report and
// is paired with its filled count in the provenance. Exceptions from reading, merging or writing
// pass to the caller, and the report is returned only after the directory is in place.
BuildReport build_directory(const std::filesystem::path& out,
                            const std::vector<SourceFile>& sources,
                            const BuildHooks& hooks,
                            const std::vector<SourceOrigin>& origins) {
  BuildReport report;
  report.out = out.string();
  // Every source is opened and identified before any is read, so that a
  // misspelt last file fails the build at once, not after minutes of work.
  std::vector<OpenedSource> opened;
  opened.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    opened.push_back(open_source(sources[i].path, sources[i].format));
    report.sources.push_back(
        {origins.empty() ? sources[i].path.string() : origins[i].name,
         opened.back().format});
  }

  DirectoryMerge merge;
  RouteSet routes;
  VrpSet vrps;
  LinkSet links;
  ExchangeSet exchanges;
  // Per source, the ASNs its VRPs name: the rows it counts as filled.
  std::vector<std::vector<uint32_t>> source_asns(opened.size());
  // Each snapshot's routes carry its number among the snapshots, which
  // fits in a byte; past 255 snapshots the rows filled are only counted
  // for the first 255.
  std::vector<uint8_t> snapshot(opened.size(), 0);
  unsigned snapshots = 0;
  // These two flags come from the formats alone, before any reading, so an exchange file without a
  // usable record still counts as exchange data and its tables are written, perhaps empty.
  for (const SourceReport& source : report.sources) {
    if (source.format == SourceFormat::kAsRelationships) {
      report.has_links = true;
    }
    if (source.format == SourceFormat::kPeeringDbExchanges ||
        source.format == SourceFormat::kPeeringDbDump) {
      report.has_exchanges = true;
    }
  }
  // Created after the loop above so that it finds the source list and has_links complete, and
  // after `links`, which it fills.
  LinkReading link_reading(opened, report, links, hooks);
  // The other sources stop early when the relationships cannot be read.
  BuildHooks own = hooks;
  // A failure in the relationships thus looks like a stop to the other readers; the catch below
  // tells the two apart.
  own.should_stop = [&] {
    return link_reading.failed() || hooks.should_stop();
  };
  try {
    for (uint32_t i = 0; i < opened.size(); ++i) {
      SourceReport& source = report.sources[i];
      if (source.format == SourceFormat::kAsRelationships) continue;
      if (source.format == SourceFormat::kRisWhoisDump) {
        report.has_routes = true;
        // The first snapshot gets 0 and the 255th gets 254; the 256th and those after it share
        // 255. Without the minimum the cast would wrap round to 0 and mix their routes with the
        // first snapshot's.
        snapshot[i] = static_cast<uint8_t>(std::min(snapshots++, 255u));
      }
      if (source.format == SourceFormat::kRpkiVrps) report.has_vrps = true;
      // Each source gets its own set of sinks, all writing to the same merge, sets and report. The
      // source number i lets the merge keep apart what each source contributed.
      MergingSink sink(merge, source, i, report, own);
      CollectingRouteSink route_sink(routes, snapshot[i], source, report, own);
      CollectingVrpSink vrp_sink(vrps, source_asns[i], source, report, own);
      // Never called here: link_reading reads the relationships.
      CollectingLinkSink link_sink(links, source, report, own);
      CollectingExchangeSink exchange_sink(exchanges, source, report, own);
      sink.show_progress();
      read_source(opened[i], source.label, sink, route_sink, vrp_sink,
                  link_sink, exchange_sink);
      opened[i].file.reset();  // a long build need not hold every file open
      source.repeated = merge.repeated(i);
      report.rejected += source.rejected;
      if (source.format == SourceFormat::kRpkiVrps) {
        report.vrps_read += source.records;
        report.vrps_rejected += source.rejected;
        // rows_announcing needs this list ascending, and the VRPs arrive in file order with the
        // same ASN often repeated.
        sort_unique(source_asns[i]);
      }
    }
  } catch (const Interrupted&) {
    // If the stop came from a relationships failure, finish() throws the real cause in place of
    // Interrupted; a stop asked for by the caller is passed on unchanged.
    if (link_reading.failed()) link_reading.finish();  // throws its failure
    throw;
  }
  if (report.has_links) {
    // All links have to be in before links.finish() and the graph below use them.
    link_reading.finish(hooks.progress);
  }
  // finish() comes before the sizes are taken and before validation, both of which work on the
  // finished sets.
  report.route_repeats = routes.finish();
  report.routes = routes.routes().size();
  report.vrp_repeats = vrps.finish();
  report.vrps = vrps.vrps().size();
  RouteStates states;
  // Validation needs both sides. With either missing, `states` stays empty, which is how
  // RoutingTables marks routes without states.
  if (report.has_routes && report.has_vrps) {
    if (hooks.progress) hooks.progress("validating the routes' origins");
    states = validate_routes(routes, vrps);
    report.route_states = states.counts;
  }
  // Holds a value only when relationships were read; from here on its presence decides whether
  // link data is counted and written.
  std::optional<LinkGraph> graph;
  if (report.has_links) {
    if (hooks.progress) {
      hooks.progress("computing the customer cones of " +
                     std::to_string(links.added()) + " links");
    }
    links.finish();
    // The graph is built from the finished links and takes the caller's own stop hook, as the
    // relationships can no longer fail at this point.
    graph.emplace(links, hooks.should_stop);
    report.links = links.links().size();
    report.link_repeats = links.repeats();
    report.link_conflicts = links.conflicts();
    report.linked_ases = graph->nodes();
    report.largest_cones = largest_cones(*graph);
  }

  if (report.has_exchanges) {
    exchanges.finish();
    report.exchanges = exchanges.exchanges().size();
    report.lan_prefixes = exchanges.prefixes().size();
    report.ports = exchanges.ports().size();
    report.exchange_orphans = exchanges.orphans();
    report.ports_outside = exchanges.outside();
    report.exchange_repeats = exchanges.repeats();
  }

  const auto source_count = static_cast<uint32_t>(opened.size());
  // Taken only after all sources are merged. The loops below replace the merge's filled count for
  // the formats that contribute routes, VRPs, exchanges or links, where filled means the rows
  // whose ASN the source mentions.
  MergedDirectory merged = merge.take(source_count);
  for (uint32_t i = 0; i < source_count; ++i) {
    if (report.sources[i].format == SourceFormat::kRisWhoisDump) {
      merged.filled[i] =
          rows_announcing(merged.rows, routes.origins_of(snapshot[i]));
    } else if (report.sources[i].format == SourceFormat::kRpkiVrps) {
      merged.filled[i] = rows_announcing(merged.rows, source_asns[i]);
    }
  }
  if (report.has_exchanges) {
    // Every exchange listing goes into the count of exchanges, which the
    // rows of ASNs with ports hold.
    std::vector<uint32_t> members;
    // The exchange counts are in ascending ASN order, so `members` meets the needs of
    // rows_announcing without a sort.
    for (const auto& presence : exchanges.exchange_counts()) {
      members.push_back(presence.first);
    }
    const uint64_t with_ports = rows_announcing(merged.rows, members);
    for (uint32_t i = 0; i < source_count; ++i) {
      // The sets do not tell listings apart here, so with two listings and 40 rows with ports both
      // report 40. A kPeeringDbDump source keeps the count the merge gave it.
      if (report.sources[i].format == SourceFormat::kPeeringDbExchanges) {
        merged.filled[i] = with_ports;
      }
    }
  }
  if (graph) {
    const std::vector<size_t>& link_sources = link_reading.sources();
    for (size_t k = 0; k < link_sources.size(); ++k) {
      // A single file accounts for the whole graph, whose ASNs are already sorted, so the scan of
      // the links is spared. With several, ends() splits the line numbers: ends of 100 and 250
      // give the first file [0, 100) and the second [100, 250).
      merged.filled[link_sources[k]] =
          link_sources.size() == 1
              ? rows_announcing(merged.rows, graph->asns())
              : rows_announcing(
                    merged.rows,
                    asns_linked_by(links,
                                   k == 0 ? 0 : link_reading.ends()[k - 1],
                                   link_reading.ends()[k]));
    }
  }
  if (hooks.progress) hooks.progress("");
  // Checked before write_directory is called, so an empty result never replaces an existing
  // directory.
  if (merged.rows.empty()) {
    throw SourceError("the sources name no allocated ASN");
  }
  if (hooks.progress) {
    hooks.progress("writing " + report.out + ": " +
                   std::to_string(merged.rows.size()) + " rows");
  }
  // Stays empty without `origins`, and write_directory then creates no directory_sources table.
  std::vector<SourceProvenance> provenance;
  for (size_t i = 0; i < origins.size(); ++i) {
    provenance.push_back({origins[i], merged.filled[i]});
  }
  // The pointers refer to locals of this function and are needed only during the call. A null
  // pointer leaves out that part's tables and optional columns, while a set that was read but is
  // empty still gets them.
  write_directory(out, merged.rows, hooks.should_stop, provenance,
                  {.routes = report.has_routes ? &routes : nullptr,
                   .vrps = report.has_vrps ? &vrps : nullptr,
                   .states = states.states,
                   .links = graph ? &links : nullptr,
                   .link_graph = graph ? &*graph : nullptr,
                   .exchanges = report.has_exchanges ? &exchanges : nullptr});
  if (hooks.progress) hooks.progress("");

  report.rows = merged.rows.size();
  report.left_out = merged.left_out;
  for (uint32_t i = 0; i < source_count; ++i) {
    report.sources[i].filled = merged.filled[i];
  }
  return report;
}

// Builds the text from the report alone. Sections for data that was not read are left out, as are
// most notes whose count is zero.
std::string summary_line(const BuildReport& report) {
  std::string line =
      report.out + ": " + count(report.rows, "row", "rows") + " written";
  if (report.left_out > 0) {
    line += " (" + std::to_string(report.left_out) +
            " reserved or unallocated ASNs left out)";
  }
  if (report.has_routes) {
    line += ", " + count(report.routes, "route", "routes");
    if (report.route_repeats > 0) {
      line += " (" + std::to_string(report.route_repeats) +
              " repeated, the most peers kept)";
    }
  }
  if (report.has_vrps) {
    // The figure called read is the sum of accepted and malformed entries: 500 accepted and 3
    // malformed print as 503 read, 3 malformed skipped.
    line += ", " + count(report.vrps, "VRP", "VRPs") + " (" +
            std::to_string(report.vrps_read + report.vrps_rejected) +
            " read, " + std::to_string(report.vrps_rejected) +
            " malformed skipped, " + std::to_string(report.vrp_repeats) +
            " repeated, the first trust anchor kept)";
  }
  if (report.has_links) {
    // As with the VRPs, the lines read include the rejected ones, so the skipped figure is a part
    // of the read figure and not an addition to it.
    line += ", " + count(report.links, "link", "links") + " between " +
            count(report.linked_ases, "AS", "ASes") + " (" +
            std::to_string(report.links_read + report.links_rejected) +
            " read, " + std::to_string(report.links_rejected) +
            " malformed or self-links skipped, " +
            std::to_string(report.link_repeats) + " repeated, " +
            std::to_string(report.link_conflicts) +
            " conflicting, the first kept)";
  }
  if (report.has_exchanges) {
    line += ", " + count(report.exchanges, "exchange", "exchanges") + ", " +
            count(report.lan_prefixes, "LAN prefix", "LAN prefixes") + ", " +
            count(report.ports, "port address", "port addresses") + " (" +
            std::to_string(report.exchange_rejected) + " malformed, " +
            std::to_string(report.exchange_orphans) +
            " naming a missing exchange or LAN, " +
            std::to_string(report.ports_outside) +
            " outside their LAN's prefixes skipped, " +
            std::to_string(report.exchange_repeats) +
            " repeated, the first kept)";
  }
  line += ".";
  if (!report.largest_cones.empty()) {
    line += " Largest customer cones:";
    for (size_t i = 0; i < report.largest_cones.size(); ++i) {
      line += std::string(i == 0 ? " " : ", ") + "AS" +
              std::to_string(report.largest_cones[i].first) + " " +
              std::to_string(report.largest_cones[i].second);
    }
    line += ".";
  }
  if (report.has_routes && report.has_vrps) {
    line += " Route origin validation:";
    // The list fixes the printed order, and each state's numeric value is its index into
    // route_states. kValid stands first, so testing for it also picks the separator.
    for (RpkiState state : {RpkiState::kValid, RpkiState::kInvalidLength,
                            RpkiState::kInvalidOrigin, RpkiState::kNotFound}) {
      line += (state == RpkiState::kValid ? " " : ", ") +
              std::to_string(report.route_states[static_cast<size_t>(state)]) +
              " " + std::string(rpki_state_text(state));
    }
    line += ".";
  }
  for (const SourceReport& source : report.sources) {
    const bool routing = source.format == SourceFormat::kRisWhoisDump;
    const bool vrp_list = source.format == SourceFormat::kRpkiVrps;
    const bool relationships = source.format == SourceFormat::kAsRelationships;
    const bool exchange_list =
        source.format == SourceFormat::kPeeringDbExchanges;
    // The noun and the figure depend on the format: an exchange listing is measured by its
    // exchange objects, the others by their records.
    line += " " + source.label + " [" +
            std::string(format_name(source.format)) + "]: " +
            (routing         ? count(source.records, "route", "routes")
             : vrp_list      ? count(source.records, "VRP", "VRPs")
             : relationships ? count(source.records, "link", "links")
             : exchange_list ? count(source.exchange_objects, "exchange object",
                                     "exchange objects")
                             : count(source.records, "record", "records")) +
            ", filled " + count(source.filled, "row", "rows");
    // A dump holds both kinds of data, so the record count above is followed by its exchange
    // objects.
    if (source.format == SourceFormat::kPeeringDbDump) {
      line += ", " + count(source.exchange_objects, "exchange object",
                           "exchange objects");
    }
    if (source.repeated > 0) {
      line +=
          ", " + std::to_string(source.repeated) + " repeated (the later kept)";
    }
    if (source.low_visibility > 0) {
      line += ", " + std::to_string(source.low_visibility) + " seen by under " +
              std::to_string(kVisiblePeers) + " peers left out";
    }
    if (source.as_sets > 0) {
      line += ", " + std::to_string(source.as_sets) +
              " with an AS-set origin left out";
    }
    if (source.rejected > 0) {
      line += ", " + std::to_string(source.rejected) + " rejected";
    }
    line += ".";
  }
  if (report.rejected > 0) {
    line += " Rejected: ";
    for (size_t i = 0; i < report.first_rejections.size(); ++i) {
      if (i > 0) line += "; ";
      line += report.first_rejections[i];
    }
    // Only some rejections are kept as text. With 12 rejected and 5 kept, the line lists the 5 and
    // ends with "and 7 more".
    if (report.rejected > report.first_rejections.size()) {
      line += "; and " +
              std::to_string(report.rejected - report.first_rejections.size()) +
              " more";
    }
    line += ".";
  }
  return line;
}

}  // namespace tessarin::directory_builder
