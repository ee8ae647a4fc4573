/*
 * Reads the relationships sources on a background thread and merges the outcome into the report
 * once that thread has ended. The constructor picks the sources and starts the thread, which fills
 * the link set and its own rejection list; finish() shows its status, joins it and only then
 * touches the shared totals. Status text passes between the threads under a mutex, and an
 * exception is stored and thrown again in finish().
 */
#include "directory_builder/link_reading.h"

#include <algorithm>
#include <chrono>

#include "directory_builder/readers/as_relationships.h"
#include "directory_builder/source_sinks.h"

namespace tessarin::directory_builder {
namespace {

// How often a waiting build looks at the reading's status.
constexpr auto kStatusInterval = std::chrono::milliseconds(100);

}  // namespace

LinkReading::LinkReading(std::vector<OpenedSource>& opened, BuildReport& report,
                         LinkSet& links, const BuildHooks& hooks)
    : report_(report) {
  // `opened` and `report.sources` run in parallel, so one index serves both.
  for (size_t i = 0; i < opened.size(); ++i) {
    if (report.sources[i].format == SourceFormat::kAsRelationships) {
      sources_.push_back(i);
    }
  }
  if (sources_.empty()) return;
  // The thread holds references to `opened`, `links` and `hooks`, which must therefore outlive it.
  thread_ = std::jthread([this, &opened, &links, &hooks](std::stop_token stop) {
    // The terminal has one progress line, which the other sources hold
    // meanwhile: this thread's status waits for finish() to show it.
    BuildHooks own;
    // Either a stop requested through the jthread, as its destructor does, or the build's own stop
    // ends the reading. The build's hook is thus called from this thread too.
    own.should_stop = [&] {
      return stop.stop_requested() || hooks.should_stop();
    };
    if (hooks.progress) {
      own.progress = [this](const std::string& text) {
        std::lock_guard lock(status_mutex_);
        status_ = text;
      };
    }
    try {
      for (size_t i : sources_) {
        SourceReport& source = report_.sources[i];
        CollectingLinkSink sink(links, source, rejections_, own);
        read_as_relationships(opened[i].file.get(), source.label, sink);
        opened[i].file.reset();
        // A running total: files giving 100 and 50 links leave 100 and 150.
        ends_.push_back(links.added());
      }
    } catch (...) {
      failure_ = std::current_exception();
      failed_ = true;
    }
    // Set after a failure as well, or the loop in finish() would wait forever.
    done_ = true;
  });
}

void LinkReading::finish(
    const std::function<void(const std::string&)>& progress) {
  if (sources_.empty()) return;
  std::string shown;
  while (progress && !done_) {
    std::this_thread::sleep_for(kStatusInterval);
    std::lock_guard lock(status_mutex_);
    if (status_ != shown) progress(shown = status_);
  }
  if (thread_.joinable()) thread_.join();
  // Rethrown before any totals are added, so a failed reading adds nothing to them.
  if (failure_) std::rethrow_exception(failure_);
  for (size_t i : sources_) {
    const SourceReport& source = report_.sources[i];
    report_.rejected += source.rejected;
    report_.links_read += source.records;
    report_.links_rejected += source.rejected;
  }
  // After those of the sources read beside them: "the first few".
  for (const std::string& rejection : rejections_.first_rejections) {
    if (report_.first_rejections.size() >= kShownRejections) break;
    report_.first_rejections.push_back(rejection);
  }
}

}  // namespace tessarin::directory_builder
