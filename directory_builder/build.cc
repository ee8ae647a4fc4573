#include "directory_builder/build.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/routes_table.h"
#include "directory_builder/atomic_writer.h"
#include "directory_builder/merge.h"
#include "directory_builder/readers/sources.h"
#include "directory_builder/route_set.h"

namespace tessarin::directory_builder {
namespace {

using Clock = std::chrono::steady_clock;

// How often the progress line may change; more often only costs terminal
// output nobody can read.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// The clock is only looked at every so many records.
constexpr uint64_t kProgressStride = 4096;

// Feeds one source's records into the merge and keeps its account.
// A malformed line counts against its source, and the first few are spelled
// out in the build's report.
void count_rejection(SourceReport& report, BuildReport& build,
                     const std::string& reason) {
  ++report.rejected;
  if (build.first_rejections.size() < kShownRejections) {
    build.first_rejections.push_back(report.label + " " + reason);
  }
}

class MergingSink : public RecordSink {
 public:
  MergingSink(DirectoryMerge& merge, SourceReport& report, uint32_t source,
              BuildReport& build, const BuildHooks& hooks)
      : merge_(merge),
        report_(report),
        source_(source),
        build_(build),
        hooks_(hooks) {}

  void accept(const Record& record) override {
    merge_.add(record, report_.format, source_);
    ++report_.records;
    tick();
  }

  void reject(std::string reason) override {
    count_rejection(report_, build_, reason);
    tick();
  }

  void show_progress() {
    if (!hooks_.progress) return;
    hooks_.progress("reading " + report_.label + ": " +
                    std::to_string(report_.records + report_.rejected) +
                    " records, " + std::to_string(merge_.asn_count()) +
                    " ASNs");
    last_shown_ = Clock::now();
  }

 private:
  void tick() {
    if (hooks_.should_stop()) throw Interrupted();
    if (!hooks_.progress ||
        (report_.records + report_.rejected) % kProgressStride != 0) {
      return;
    }
    if (Clock::now() - last_shown_ >= kProgressInterval) show_progress();
  }

  DirectoryMerge& merge_;
  SourceReport& report_;
  uint32_t source_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

// Collects one routing snapshot's routes into the build's set and keeps its
// account.
class CollectingRouteSink : public RouteSink {
 public:
  CollectingRouteSink(RouteSet& routes, uint8_t source, SourceReport& report,
                      BuildReport& build, const BuildHooks& hooks)
      : routes_(routes),
        source_(source),
        report_(report),
        build_(build),
        hooks_(hooks) {}

  void accept(const RouteRecord& route) override {
    routes_.add(route, source_);
    ++report_.records;
    tick();
  }

  void skip(RouteSkip why) override {
    ++(why == RouteSkip::kAsSet ? report_.as_sets : report_.low_visibility);
    tick();
  }

  void reject(std::string reason) override {
    count_rejection(report_, build_, reason);
    tick();
  }

 private:
  uint64_t lines() const {
    return report_.records + report_.rejected + report_.as_sets +
           report_.low_visibility;
  }

  void tick() {
    if (lines() % kProgressStride != 0) return;
    if (hooks_.should_stop()) throw Interrupted();
    if (hooks_.progress && Clock::now() - last_shown_ >= kProgressInterval) {
      hooks_.progress("reading " + report_.label + ": " +
                      std::to_string(lines()) + " lines, " +
                      std::to_string(report_.records) + " routes kept");
      last_shown_ = Clock::now();
    }
  }

  RouteSet& routes_;
  uint8_t source_;
  SourceReport& report_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

// The rows (ascending by ASN) whose ASN is among `origins` (ascending).
uint64_t rows_announcing(const std::vector<DirectoryEntry>& rows,
                         const std::vector<uint32_t>& origins) {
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

}  // namespace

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
  // Each snapshot's routes carry its number among the snapshots, which
  // fits in a byte; past 255 snapshots the rows filled are only counted
  // for the first 255.
  std::vector<uint8_t> snapshot(opened.size(), 0);
  unsigned snapshots = 0;
  for (uint32_t i = 0; i < opened.size(); ++i) {
    SourceReport& source = report.sources[i];
    if (source.format == SourceFormat::kRisWhoisDump) {
      report.has_routes = true;
      snapshot[i] = static_cast<uint8_t>(std::min(snapshots++, 255u));
    }
    MergingSink sink(merge, source, i, report, hooks);
    CollectingRouteSink route_sink(routes, snapshot[i], source, report, hooks);
    sink.show_progress();
    read_source(opened[i], source.label, sink, route_sink);
    opened[i].file.reset();  // a long build need not hold every file open
    source.repeated = merge.repeated(i);
    report.rejected += source.rejected;
  }
  report.route_repeats = routes.finish();
  report.routes = routes.routes().size();

  const auto source_count = static_cast<uint32_t>(opened.size());
  MergedDirectory merged = merge.take(source_count);
  for (uint32_t i = 0; i < source_count; ++i) {
    if (report.sources[i].format == SourceFormat::kRisWhoisDump) {
      merged.filled[i] =
          rows_announcing(merged.rows, routes.origins_of(snapshot[i]));
    }
  }
  if (hooks.progress) hooks.progress("");
  if (merged.rows.empty()) {
    throw SourceError("the sources name no allocated ASN");
  }
  if (hooks.progress) {
    hooks.progress("writing " + report.out + ": " +
                   std::to_string(merged.rows.size()) + " rows");
  }
  std::vector<SourceProvenance> provenance;
  for (size_t i = 0; i < origins.size(); ++i) {
    provenance.push_back({origins[i], merged.filled[i]});
  }
  write_directory(out, merged.rows, hooks.should_stop, provenance,
                  report.has_routes ? &routes : nullptr);
  if (hooks.progress) hooks.progress("");

  report.rows = merged.rows.size();
  report.left_out = merged.left_out;
  for (uint32_t i = 0; i < source_count; ++i) {
    report.sources[i].filled = merged.filled[i];
  }
  return report;
}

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
  line += ".";
  for (const SourceReport& source : report.sources) {
    const bool routing = source.format == SourceFormat::kRisWhoisDump;
    line += " " + source.label + " [" +
            std::string(format_name(source.format)) + "]: " +
            (routing ? count(source.records, "route", "routes")
                     : count(source.records, "record", "records")) +
            ", filled " + count(source.filled, "row", "rows");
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
