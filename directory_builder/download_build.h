// A --download build from start to end: every source fetched (or confirmed
// unchanged) into the cache, a cached copy standing in for a source that
// cannot be had, and the directory built from the copies with their
// provenance, unless it already holds exactly these copies.
#ifndef TESSARIN_DIRECTORY_BUILDER_DOWNLOAD_BUILD_H_
#define TESSARIN_DIRECTORY_BUILDER_DOWNLOAD_BUILD_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory_builder/build.h"
#include "directory_builder/fetching/download_progress.h"
#include "directory_builder/fetching/download_sources.h"
#include "directory_builder/fetching/source_cache.h"

namespace tessarin::directory_builder {

struct DownloadOptions {
  std::filesystem::path out = "asn.db";
  // nullopt: default_cache_folder().
  std::optional<std::filesystem::path> cache_folder;
  std::vector<DownloadSource> sources = default_download_sources();
  // Authorities trusted besides the system's.
  std::optional<std::filesystem::path> ca_file;
  bool offline = false;  // build from the cached copies alone
  ProgressStyle style = ProgressStyle::kPlain;
  double max_retry_wait = 60;  // seconds
  std::string api_key;         // PEERINGDB_API_KEY; sent, never shown or stored
};

// How a source's copy was had.
struct SourceUse {
  enum class How { kDownloaded, kUnchanged, kCachedAfterFailure, kOffline };
  How how = How::kDownloaded;
  std::string failure;  // kCachedAfterFailure: why the download failed
  CachedCopy copy;
};

struct DownloadReport {
  std::string out;
  bool up_to_date = false;  // `out` already held these copies; not rewritten
  BuildReport build;        // when built
  std::vector<SourceUse> uses;
};

// Has every source of `options` and builds `options.out` from them (see
// build_directory), showing downloads on standard error in the options'
// style and handing each warning (a cached copy used instead, with its age)
// to `warn`. Throws SourceError naming every source that can be neither
// downloaded nor found in the cache, and why; OutputError when the cache or
// the output cannot be written; Interrupted on a stop. In every such case
// `out` is left as it was, and the cache holds only whole copies.
DownloadReport download_and_build(
    const DownloadOptions& options, const BuildHooks& hooks,
    const std::function<void(const std::string&)>& warn);

// The closing summary: the build's line (or that the directory was up to
// date), then one line per source telling what it gave and where its copy
// came from.
std::string download_summary(const DownloadReport& report);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_DOWNLOAD_BUILD_H_
