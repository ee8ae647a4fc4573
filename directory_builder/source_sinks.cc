#include "directory_builder/source_sinks.h"

namespace tessarin::directory_builder {
namespace {

// How often the progress line may change; more often only costs terminal
// output nobody can read.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// The clock is only looked at every so many records.
constexpr uint64_t kProgressStride = 4096;

}  // namespace

void count_rejection(SourceReport& report, BuildReport& build,
                     const std::string& reason) {
  ++report.rejected;
  if (build.first_rejections.size() < kShownRejections) {
    build.first_rejections.push_back(report.label + " " + reason);
  }
}

MergingSink::MergingSink(DirectoryMerge& merge, SourceReport& report,
                         uint32_t source, BuildReport& build,
                         const BuildHooks& hooks)
    : merge_(merge),
      report_(report),
      source_(source),
      build_(build),
      hooks_(hooks) {}

void MergingSink::accept(const Record& record) {
  merge_.add(record, report_.format, source_);
  ++report_.records;
  tick();
}

void MergingSink::reject(std::string reason) {
  count_rejection(report_, build_, reason);
  tick();
}

void MergingSink::show_progress() {
  if (!hooks_.progress) return;
  hooks_.progress("reading " + report_.label + ": " +
                  std::to_string(report_.records + report_.rejected) +
                  " records, " + std::to_string(merge_.asn_count()) + " ASNs");
  last_shown_ = Clock::now();
}

void MergingSink::tick() {
  if (hooks_.should_stop()) throw Interrupted();
  if (!hooks_.progress ||
      (report_.records + report_.rejected) % kProgressStride != 0) {
    return;
  }
  if (Clock::now() - last_shown_ >= kProgressInterval) show_progress();
}

CollectingRouteSink::CollectingRouteSink(RouteSet& routes, uint8_t source,
                                         SourceReport& report,
                                         BuildReport& build,
                                         const BuildHooks& hooks)
    : routes_(routes),
      source_(source),
      report_(report),
      build_(build),
      hooks_(hooks) {}

void CollectingRouteSink::accept(const RouteRecord& route) {
  routes_.add(route, source_);
  ++report_.records;
  tick();
}

void CollectingRouteSink::skip(RouteSkip why) {
  ++(why == RouteSkip::kAsSet ? report_.as_sets : report_.low_visibility);
  tick();
}

void CollectingRouteSink::reject(std::string reason) {
  count_rejection(report_, build_, reason);
  tick();
}

uint64_t CollectingRouteSink::lines() const {
  return report_.records + report_.rejected + report_.as_sets +
         report_.low_visibility;
}

void CollectingRouteSink::tick() {
  if (lines() % kProgressStride != 0) return;
  if (hooks_.should_stop()) throw Interrupted();
  if (hooks_.progress && Clock::now() - last_shown_ >= kProgressInterval) {
    hooks_.progress("reading " + report_.label + ": " +
                    std::to_string(lines()) + " lines, " +
                    std::to_string(report_.records) + " routes kept");
    last_shown_ = Clock::now();
  }
}

CollectingVrpSink::CollectingVrpSink(VrpSet& vrps, std::vector<uint32_t>& asns,
                                     SourceReport& report, BuildReport& build,
                                     const BuildHooks& hooks)
    : vrps_(vrps), asns_(asns), report_(report), build_(build), hooks_(hooks) {}

void CollectingVrpSink::expect(uint64_t count) { vrps_.reserve(count); }

void CollectingVrpSink::accept(const VrpRecord& vrp) {
  vrps_.add(vrp);
  // A list in address order names one holder's ASN many times in a row.
  if (asns_.empty() || asns_.back() != vrp.asn) asns_.push_back(vrp.asn);
  ++report_.records;
  tick();
}

void CollectingVrpSink::reject(std::string reason) {
  count_rejection(report_, build_, reason);
  tick();
}

void CollectingVrpSink::tick() {
  const uint64_t seen = report_.records + report_.rejected;
  if (seen % kProgressStride != 0) return;
  if (hooks_.should_stop()) throw Interrupted();
  if (hooks_.progress && Clock::now() - last_shown_ >= kProgressInterval) {
    hooks_.progress("reading " + report_.label + ": " + std::to_string(seen) +
                    " VRPs");
    last_shown_ = Clock::now();
  }
}

CollectingLinkSink::CollectingLinkSink(LinkSet& links, SourceReport& report,
                                       BuildReport& build,
                                       const BuildHooks& hooks)
    : links_(links), report_(report), build_(build), hooks_(hooks) {}

void CollectingLinkSink::accept(const LinkRecord& link) {
  links_.add(link);
  ++report_.records;
  tick();
}

void CollectingLinkSink::reject(std::string reason) {
  count_rejection(report_, build_, reason);
  tick();
}

void CollectingLinkSink::tick() {
  const uint64_t seen = report_.records + report_.rejected;
  if (seen % kProgressStride != 0) return;
  if (hooks_.should_stop()) throw Interrupted();
  if (hooks_.progress && Clock::now() - last_shown_ >= kProgressInterval) {
    hooks_.progress("reading " + report_.label + ": " + std::to_string(seen) +
                    " links");
    last_shown_ = Clock::now();
  }
}

CollectingExchangeSink::CollectingExchangeSink(ExchangeSet& exchanges,
                                               SourceReport& report,
                                               BuildReport& build,
                                               const BuildHooks& hooks)
    : exchanges_(exchanges), report_(report), build_(build), hooks_(hooks) {}

void CollectingExchangeSink::accept(const ExchangeRecord& exchange) {
  exchanges_.add(exchange);
  tick();
}

void CollectingExchangeSink::accept(const LanRecord& lan) {
  exchanges_.add(lan);
  tick();
}

void CollectingExchangeSink::accept(const LanPrefixRecord& prefix) {
  exchanges_.add(prefix);
  tick();
}

void CollectingExchangeSink::accept(const PortRecord& port) {
  exchanges_.add(port);
  tick();
}

void CollectingExchangeSink::reject(std::string reason) {
  count_rejection(report_, build_, reason);
  ++build_.exchange_rejected;
  ++report_.exchange_objects;
  if (hooks_.should_stop()) throw Interrupted();
}

void CollectingExchangeSink::tick() {
  const uint64_t seen = ++report_.exchange_objects;
  if (seen % kProgressStride != 0) return;
  if (hooks_.should_stop()) throw Interrupted();
  if (hooks_.progress && Clock::now() - last_shown_ >= kProgressInterval) {
    hooks_.progress("reading " + report_.label + ": " + std::to_string(seen) +
                    " exchange objects");
    last_shown_ = Clock::now();
  }
}

}  // namespace tessarin::directory_builder
