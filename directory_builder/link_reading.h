// The relationships files of a build, read on a thread of their own while
// the other sources are read: decompressing bzip2 is most of their cost,
// and nothing they give is needed before the tables are written.
#ifndef TESSARIN_DIRECTORY_BUILDER_LINK_READING_H_
#define TESSARIN_DIRECTORY_BUILDER_LINK_READING_H_

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "directory_builder/build.h"
#include "directory_builder/link_set.h"
#include "directory_builder/readers/sources.h"

namespace tessarin::directory_builder {

class LinkReading {
 public:
  // Starts reading, in order, each source of `opened` whose format in
  // `report.sources` is kAsRelationships into `links` and its counts into
  // `report.sources[i]`, which nothing else may touch until finish(). Reads
  // nothing when there is none.
  LinkReading(std::vector<OpenedSource>& opened, BuildReport& report,
              LinkSet& links, const BuildHooks& hooks);
  // Stops the reading if it still runs, and waits for it.
  ~LinkReading() = default;
  LinkReading(const LinkReading&) = delete;
  LinkReading& operator=(const LinkReading&) = delete;

  // True once the reading failed, so that the rest of the build can stop.
  bool failed() const { return failed_.load(); }

  // Waits for the reading to end, meanwhile handing its status lines
  // ("reading F: N links") to `progress` when set, then adds its rejections
  // and counts to the report. Throws what the reading threw: SourceError
  // for a file that cannot be read whole, Interrupted on a stop.
  void finish(const std::function<void(const std::string&)>& progress = {});

  // After finish: the relationships sources' numbers among `opened`, in
  // order, and for each the links added when it was read to its end (so
  // that the links it gave have an order below that and at or above the
  // one before).
  const std::vector<size_t>& sources() const { return sources_; }
  const std::vector<uint64_t>& ends() const { return ends_; }

 private:
  BuildReport& report_;
  std::vector<size_t> sources_;  // the relationships sources, in order
  std::vector<uint64_t> ends_;
  BuildReport rejections_;  // the reading's own first rejections
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
  std::mutex status_mutex_;
  std::string status_;   // the reading's latest status line
  std::jthread thread_;  // last: it stops and joins before the rest goes
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_LINK_READING_H_
