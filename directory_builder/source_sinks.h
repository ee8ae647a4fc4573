// Where a build's readers put what they read: names into the merge, routes
// into the set of routes, VRPs into the set of VRPs; each keeps its source's
// account, shows progress now and then and stops the build when asked.
#ifndef TESSARIN_DIRECTORY_BUILDER_SOURCE_SINKS_H_
#define TESSARIN_DIRECTORY_BUILDER_SOURCE_SINKS_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "directory_builder/build.h"
#include "directory_builder/exchange_set.h"
#include "directory_builder/link_set.h"
#include "directory_builder/merge.h"
#include "directory_builder/record.h"
#include "directory_builder/route_set.h"
#include "directory_builder/vrp_set.h"

namespace tessarin::directory_builder {

using Clock = std::chrono::steady_clock;

// Counts a malformed line or object against `report`; the first few are
// spelled out in `build`'s report ("label reason").
void count_rejection(SourceReport& report, BuildReport& build,
                     const std::string& reason);

// Feeds one source's records into the merge as source number `source`.
class MergingSink : public RecordSink {
 public:
  MergingSink(DirectoryMerge& merge, SourceReport& report, uint32_t source,
              BuildReport& build, const BuildHooks& hooks);
  void accept(const Record& record) override;
  void reject(std::string reason) override;
  // Shows "reading F: N records, M ASNs" now.
  void show_progress();

 private:
  void tick();

  DirectoryMerge& merge_;
  SourceReport& report_;
  uint32_t source_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

// Collects one routing snapshot's routes into the build's set, marked as
// snapshot number `source`.
class CollectingRouteSink : public RouteSink {
 public:
  CollectingRouteSink(RouteSet& routes, uint8_t source, SourceReport& report,
                      BuildReport& build, const BuildHooks& hooks);
  void accept(const RouteRecord& route) override;
  void skip(RouteSkip why) override;
  void reject(std::string reason) override;

 private:
  uint64_t lines() const;
  void tick();

  RouteSet& routes_;
  uint8_t source_;
  SourceReport& report_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

// Collects one list's VRPs into the build's set, and the ASNs they name
// into `asns` (in the order read, repeats mostly included).
class CollectingVrpSink : public VrpSink {
 public:
  CollectingVrpSink(VrpSet& vrps, std::vector<uint32_t>& asns,
                    SourceReport& report, BuildReport& build,
                    const BuildHooks& hooks);
  void expect(uint64_t count) override;
  void accept(const VrpRecord& vrp) override;
  void reject(std::string reason) override;

 private:
  void tick();

  VrpSet& vrps_;
  std::vector<uint32_t>& asns_;
  SourceReport& report_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

// Collects one relationships file's links into the build's set.
class CollectingLinkSink : public LinkSink {
 public:
  CollectingLinkSink(LinkSet& links, SourceReport& report, BuildReport& build,
                     const BuildHooks& hooks);
  void accept(const LinkRecord& link) override;
  void reject(std::string reason) override;

 private:
  void tick();

  LinkSet& links_;
  SourceReport& report_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

// Collects one PeeringDB source's exchange objects into the build's set.
class CollectingExchangeSink : public ExchangeSink {
 public:
  CollectingExchangeSink(ExchangeSet& exchanges, SourceReport& report,
                         BuildReport& build, const BuildHooks& hooks);
  void accept(const ExchangeRecord& exchange) override;
  void accept(const LanRecord& lan) override;
  void accept(const LanPrefixRecord& prefix) override;
  void accept(const PortRecord& port) override;
  void reject(std::string reason) override;

 private:
  void tick();

  ExchangeSet& exchanges_;
  SourceReport& report_;
  BuildReport& build_;
  const BuildHooks& hooks_;
  Clock::time_point last_shown_ = Clock::now();
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_SOURCE_SINKS_H_
