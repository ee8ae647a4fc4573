#include "directory_builder/link_reading.h"

#include <algorithm>

#include "directory_builder/readers/as_relationships.h"
#include "directory_builder/source_sinks.h"

namespace tessarin::directory_builder {

LinkReading::LinkReading(std::vector<OpenedSource>& opened, BuildReport& report,
                         LinkSet& links, const BuildHooks& hooks)
    : report_(report) {
  for (size_t i = 0; i < opened.size(); ++i) {
    if (report.sources[i].format == SourceFormat::kAsRelationships) {
      sources_.push_back(i);
    }
  }
  if (sources_.empty()) return;
  thread_ = std::jthread([this, &opened, &links, &hooks](std::stop_token stop) {
    // No progress lines from here: the build's other sources show theirs
    // meanwhile, and the terminal has one line for them.
    BuildHooks own;
    own.should_stop = [&] {
      return stop.stop_requested() || hooks.should_stop();
    };
    try {
      for (size_t i : sources_) {
        SourceReport& source = report_.sources[i];
        CollectingLinkSink sink(links, source, rejections_, own);
        read_as_relationships(opened[i].file.get(), source.label, sink);
        opened[i].file.reset();
        ends_.push_back(links.added());
      }
    } catch (...) {
      failure_ = std::current_exception();
      failed_ = true;
    }
  });
}

void LinkReading::finish() {
  if (sources_.empty()) return;
  if (thread_.joinable()) thread_.join();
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
