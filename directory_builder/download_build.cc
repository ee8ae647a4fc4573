/*
 * Turns a list of sources into a built directory, with the cache between the network and the
 * build. download_and_build opens the cache, lets have_sources settle on one copy per source, and
 * hands those copies with their origins to build_directory, unless the output's provenance already
 * matches. Within have_sources the sources, jobs, outcomes and uses are parallel vectors tied
 * together by index alone, so none of them may be reordered or filtered on the way.
 * download_summary only reads the finished report.
 */
#include "directory_builder/download_build.h"

#include <curl/curl.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "directory_builder/atomic_writer.h"
#include "directory_builder/fetching/download_queue.h"
#include "directory_builder/provenance.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

// libcurl's process-wide set-up, for the time of one run.
struct CurlGlobal {
  // A constructor that throws leaves no object behind, so the destructor does not run and
  // curl_global_cleanup is called only after a successful set-up.
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl cannot start");
    }
  }
  ~CurlGlobal() { curl_global_cleanup(); }
};

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Second 0 gives "1970-01-01T00:00:00Z". The text is shown to the user and also goes into the
// origins that are compared with the output's provenance, so its format matters beyond display.
std::string utc_text(int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Uses the largest unit that fits and rounds down: 7199 seconds is "1 hour", 90000 is "1 day". A
// copy dated after the present clock counts as age 0 instead of giving a negative number.
std::string age_text(int64_t fetched_at) {
  const int64_t age = std::max<int64_t>(now_seconds() - fetched_at, 0);
  struct Unit {
    int64_t seconds;
    const char* name;
  } units[] = {{86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
  for (const Unit& unit : units) {
    // The unit of one second is accepted whatever the age, so 0 comes out as "0 seconds" and the
    // loop always returns by its last round.
    if (age >= unit.seconds || unit.seconds == 1) {
      const int64_t n = age / unit.seconds;
      return std::to_string(n) + " " + unit.name + (n == 1 ? "" : "s");
    }
  }
  return "";
}

std::string copy_text(const CachedCopy& copy) {
  return "the cached copy of " + utc_text(copy.fetched_at) + " (" +
         byte_size(copy.bytes) + ", " + age_text(copy.fetched_at) + " old)";
}

// Each transfer asks only whether the cached copy changed, when that copy
// came from the same address: validators are the server's own.
std::vector<DownloadJob> jobs_for(const DownloadOptions& options,
                                  const SourceCache& cache) {
  // Read once, so that the candidate addresses of all sources are worked out for the same moment.
  const int64_t now = now_seconds();
  std::vector<DownloadJob> jobs;
  for (const DownloadSource& source : options.sources) {
    const std::optional<CachedCopy> copy = cache.find(source.name);
    // One job per source, in the order of the sources. The reference is used only until the next
    // emplace_back, which may move the elements.
    DownloadJob& job = jobs.emplace_back();
    for (std::string& url : candidate_urls(source, now)) {
      TransferRequest request;
      request.url = std::move(url);
      // Tested for each candidate: where a source has several addresses, those the copy did not
      // come from are asked without validators.
      if (copy && copy->url == request.url) {
        request.etag = copy->etag;
        request.last_modified = copy->last_modified;
      }
      // The key goes only into requests for sources marked as taking it.
      if (source.takes_api_key) request.api_key = options.api_key;
      job.push_back(std::move(request));
    }
  }
  return jobs;
}

// The copy of every source: downloaded, confirmed, or the cached one with a
// warning. Sources that have none are named in the error.
std::vector<SourceUse> have_sources(
    const DownloadOptions& options, SourceCache& cache,
    const std::function<bool()>& should_stop,
    const std::function<void(const std::string&)>& warn) {
  const std::vector<DownloadSource>& sources = options.sources;
  // Offline these stay as default-made, yet the loop below still reads each one's address, so that
  // default has to be a valid index into the job.
  std::vector<DownloadOutcome> outcomes(sources.size());
  const std::vector<DownloadJob> jobs = jobs_for(options, cache);
  if (!options.offline) {
    // Declared out here because the settings point at the authorities and the transfers read the
    // bundle: both must last until download_all has returned.
    Authorities authorities;
    std::unique_ptr<PendingFile> bundle;
    if (options.ca_file) {
      const std::string extra = read_authorities(*options.ca_file);
      // The extra file beside the system's folder of hashed authorities,
      // which OpenSSL looks into only for the one it needs; the system's
      // bundle of 140-odd authorities would be parsed again for every
      // transfer.
      authorities = {*options.ca_file, default_authorities_folder()};
      if (authorities.folder.empty()) {
        // In the cache folder, which this run holds; a run killed before
        // removing it leaves a ".part" file that the next one sweeps away.
        bundle = std::make_unique<PendingFile>(cache.folder(), ".authorities.",
                                               ".part");
        std::ofstream out(bundle->path(), std::ios::binary | std::ios::trunc);
        out << ca_bundle_with(extra);
        // Closed before the test, since a failed write of buffered data may show only when the
        // stream is flushed.
        out.close();
        if (!out) throw OutputError("cannot write " + bundle->path().string());
        // The merged file takes the place of the extra file, whose authorities it already
        // contains.
        authorities.file = bundle->path();
      }
    }
    std::vector<std::string> names;
    std::vector<std::string> urls;
    for (size_t i = 0; i < sources.size(); ++i) {
      names.push_back(sources[i].name);
      // Takes the first candidate as the address to show, so every job must hold at least one
      // request.
      urls.push_back(jobs[i].front().url);
    }
    DownloadProgress progress(names, urls, options.style, stderr);
    const DownloadSettings settings{
        .max_retry_wait = options.max_retry_wait,
        .authorities = options.ca_file ? &authorities : nullptr};
    outcomes = download_all(
        jobs, settings,
        [&](size_t i) { return cache.new_download(sources[i].name); }, progress,
        should_stop);
  }

  std::vector<SourceUse> uses(sources.size());
  std::string missing;
  for (size_t i = 0; i < sources.size(); ++i) {
    const DownloadSource& source = sources[i];
    DownloadOutcome& outcome = outcomes[i];
    SourceUse& use = uses[i];
    // The address of the last try: for a source named by month, the
    // month that was found, or the oldest one asked.
    const std::string& url = jobs[i][outcome.address].url;
    // Tested first: without a transfer the outcome's kind means nothing.
    if (options.offline) {
      use.how = SourceUse::How::kOffline;
    } else if (outcome.kind == DownloadOutcome::Kind::kFetched) {
      use.how = SourceUse::How::kDownloaded;
      CachedCopy fetched;
      fetched.name = source.name;
      fetched.url = url;
      fetched.etag = outcome.answer.etag;
      fetched.last_modified = outcome.answer.last_modified;
      fetched.fetched_at = now_seconds();
      fetched.bytes = outcome.answer.bytes;
      // The copy that store returns is the one to build from, so the lookup below, meant for
      // sources that gave no new file, is skipped.
      use.copy = cache.store(*outcome.file, std::move(fetched));
      continue;
    } else if (outcome.kind == DownloadOutcome::Kind::kNotModified) {
      use.how = SourceUse::How::kUnchanged;
    } else {
      use.how = SourceUse::How::kCachedAfterFailure;
      use.failure = outcome.failure;
    }
    const std::optional<CachedCopy> copy = cache.find(source.name);
    const std::string cannot =
        options.offline ? "no cached copy in " + cache.folder().string()
                        : "cannot download " + url + ": " + outcome.failure +
                              ", and no copy is cached";
    if (!copy) {
      // Gathered instead of thrown at once, so that a single error names all the sources without a
      // copy.
      missing += (missing.empty() ? "" : "; ") + source.name + ": " + cannot;
      continue;
    }
    use.copy = *copy;
    // Only a failed download warns; an offline run asked for the cached copies, and an unchanged
    // source has its current one.
    if (use.how == SourceUse::How::kCachedAfterFailure) {
      warn(source.name + ": cannot download " + url + ": " + outcome.failure +
           "; using " + copy_text(*copy));
    }
  }
  if (!missing.empty()) throw SourceError(missing);
  return uses;
}

}  // namespace

DownloadReport download_and_build(
    const DownloadOptions& options, const BuildHooks& hooks,
    const std::function<void(const std::string&)>& warn) {
  // Declared first and so destroyed last: libcurl stays set up until everything made after it is
  // gone, also when an exception leaves the function.
  CurlGlobal curl;
  SourceCache cache(
      options.cache_folder ? *options.cache_folder : default_cache_folder(),
      hooks.should_stop, warn);
  DownloadReport report;
  report.out = options.out.string();
  report.uses = have_sources(options, cache, hooks.should_stop, warn);

  // Filled in step, so that files[i] and origins[i] describe the same copy.
  std::vector<SourceFile> files;
  std::vector<SourceOrigin> origins;
  for (size_t i = 0; i < options.sources.size(); ++i) {
    const DownloadSource& source = options.sources[i];
    const CachedCopy& copy = report.uses[i].copy;
    files.push_back({copy.file, source.format});
    origins.push_back(
        {.name = source.name,
         .url = copy.url,
         .fetched_at = utc_text(copy.fetched_at),
         .etag = copy.etag,
         .last_modified = copy.last_modified,
         .bytes = copy.bytes,
         .licence = attribution(source, copy.url, copy.fetched_at)});
  }
  // Built from exactly these copies by these rules already: rebuilding
  // would write the same rows again.
  if (read_provenance(options.out) == origins) {
    // The build report stays default-made on this path, so up_to_date has to be looked at before
    // report.build is used.
    report.up_to_date = true;
    return report;
  }
  report.build = build_directory(options.out, files, hooks, origins);
  return report;
}

// Ages are worked out when this runs, so they can be slightly higher than in a warning given
// earlier for the same copy.
std::string download_summary(const DownloadReport& report) {
  std::string text =
      report.up_to_date
          ? report.out + ": up to date; built from these same copies before."
          : summary_line(report.build);
  text += "\n";
  for (const SourceUse& use : report.uses) {
    const CachedCopy& copy = use.copy;
    text += "  " + copy.name + ": ";
    switch (use.how) {
      case SourceUse::How::kDownloaded:
        text += "downloaded " + byte_size(copy.bytes) + " from " + copy.url;
        break;
      case SourceUse::How::kUnchanged:
        text += "unchanged at " + copy.url + "; " + copy_text(copy);
        break;
      case SourceUse::How::kCachedAfterFailure:
        text += copy_text(copy) + ", from " + copy.url +
                "; the download failed: " + use.failure;
        break;
      case SourceUse::How::kOffline:
        text += copy_text(copy) + ", from " + copy.url;
        break;
    }
    text += "\n";
  }
  return text;
}

}  // namespace tessarin::directory_builder
