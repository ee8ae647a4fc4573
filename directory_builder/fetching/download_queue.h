// Downloading several sources side by side with libcurl's multi interface:
// a few transfers at once, each tried again after a pause when it failed for
// a passing reason (retry_rules.h), with every step told to a listener.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_QUEUE_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "directory_builder/fetching/transfer.h"
#include "directory_builder/pending_file.h"

namespace tessarin::directory_builder {

struct DownloadOutcome {
  enum class Kind { kFetched, kNotModified, kFailed };
  Kind kind = Kind::kFailed;
  std::unique_ptr<PendingFile> file;  // kFetched: the complete body
  TransferResult answer;              // of the last try
  std::string failure;                // kFailed: why the last try failed
  int tries = 0;                      // of the last address asked
  size_t address = 0;  // which of the job's addresses the last try asked
};

// Told of each step; called on the calling thread, from download_all.
class DownloadListener {
 public:
  virtual ~DownloadListener() = default;
  virtual void started(size_t job, int attempt) = 0;
  // Often: bytes received so far and the announced size (-1: unknown).
  virtual void progress(size_t job, uint64_t received, int64_t expected) = 0;
  virtual void retrying(size_t job, const std::string& reason,
                        double wait_seconds) = 0;
  // The last address of `job` answered 404; `next_url` is asked next.
  virtual void not_found(size_t job, const std::string& next_url) = 0;
  virtual void finished(size_t job, const DownloadOutcome& outcome) = 0;
};

struct DownloadSettings {
  size_t parallel = 4;         // transfers at once
  double max_retry_wait = 60;  // seconds; caps Retry-After and backoff
  // See Transfer; null: libcurl's default authorities.
  const Authorities* authorities = nullptr;
};

// One download: the addresses it may be had from, asked in turn, each only
// after a 404 answer (not found) for the one before, each with its own
// validators; at least one.
using DownloadJob = std::vector<TransferRequest>;

// Fetches every job, each body into a file made by `new_file(job)`, and
// returns one outcome per job, in order. A try that fails for a passing
// reason is repeated after retry_wait, up to kTries in all; a 404 moves on
// to the job's next address at once, while there is one.
// Throws Interrupted as soon as `should_stop` turns true (every unfinished
// file removed), OutputError when a file cannot be made.
std::vector<DownloadOutcome> download_all(
    const std::vector<DownloadJob>& jobs, const DownloadSettings& settings,
    const std::function<std::unique_ptr<PendingFile>(size_t)>& new_file,
    DownloadListener& listener, const std::function<bool()>& should_stop);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_QUEUE_H_
