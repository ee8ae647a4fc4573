/*
 * Runs all downloads in one loop on the calling thread. Each pass gives free places to jobs whose
 * wait is over, lets libcurl move data, settles the tries that ended and then polls briefly for
 * network activity. A job's state lies in vectors that share its index: it is running while its
 * slot holds a RunningTry, finished once its done flag is set, and otherwise waiting for its ready
 * time. judge_attempt and retry_wait decide what follows a failed try.
 */
#include "directory_builder/fetching/download_queue.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

#include "directory_builder/fetching/retry_rules.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait for network activity before the stop request and the
// retry times are looked at again; short enough for a prompt Ctrl+C.
constexpr int kPollMs = 100;

struct MultiHandle {
  CURLM* multi = curl_multi_init();
  ~MultiHandle() { curl_multi_cleanup(multi); }
};

// One try under way: its handle leaves the multi handle before it is
// cleaned up, and its unfinished file is removed after.
class RunningTry {
 public:
  // transfer_ is built from file_->path(), so file_ must be declared before it; file_ is then also
  // destroyed after the transfer that was given its path.
  RunningTry(CURLM* multi, std::unique_ptr<PendingFile> file,
             const TransferRequest& request, const Authorities* authorities,
             const std::function<bool()>& should_stop)
      : multi_(multi),
        file_(std::move(file)),
        transfer_(request, authorities, file_->path(), should_stop) {
    // If this throws, the destructor does not run, which fits: the handle was never added. The
    // members already built are still destroyed.
    if (curl_multi_add_handle(multi_, transfer_.handle()) != CURLM_OK) {
      throw std::runtime_error("libcurl cannot start a transfer");
    }
  }
  ~RunningTry() { curl_multi_remove_handle(multi_, transfer_.handle()); }
  RunningTry(const RunningTry&) = delete;
  RunningTry& operator=(const RunningTry&) = delete;

  Transfer& transfer() { return transfer_; }
  // Leaves file_ null, so the body outlives the try.
  std::unique_ptr<PendingFile> take_file() { return std::move(file_); }

 private:
  CURLM* multi_;
  std::unique_ptr<PendingFile> file_;
  Transfer transfer_;
};

}  // namespace

std::vector<DownloadOutcome> download_all(
    const std::vector<DownloadJob>& jobs, const DownloadSettings& settings,
    const std::function<std::unique_ptr<PendingFile>(size_t)>& new_file,
    DownloadListener& listener, const std::function<bool()>& should_stop) {
  const size_t count = jobs.size();
  std::vector<DownloadOutcome> outcomes(count);
  std::vector<Clock::time_point> ready_at(count, Clock::now());
  std::vector<bool> done(count, false);
  size_t left = count;
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> jitter(0.0, 1.0);

  MultiHandle multi;
  if (multi.multi == nullptr) {
    throw std::runtime_error("libcurl cannot start its transfers");
  }
  // Declared after the multi handle, so that every try leaves it first.
  std::vector<std::unique_ptr<RunningTry>> running(count);

  while (left > 0) {
    if (should_stop()) throw Interrupted();
    const Clock::time_point now = Clock::now();
    size_t active = std::count_if(running.begin(), running.end(),
                                  [](const auto& slot) { return !!slot; });
    for (size_t i = 0; i < count && active < settings.parallel; ++i) {
      if (done[i] || running[i] || ready_at[i] > now) continue;
      running[i] = std::make_unique<RunningTry>(
          multi.multi, new_file(i), jobs[i].at(outcomes[i].address),
          settings.authorities, should_stop);
      ++active;
      // The count goes up before it is reported, so the first try at each address is attempt 1.
      listener.started(i, ++outcomes[i].tries);
    }

    int still_running = 0;
    curl_multi_perform(multi.multi, &still_running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURL* easy = message->easy_handle;
      // Copied out now, because the message does not outlive the removal of its handle, which
      // resetting the slot brings about.
      const CURLcode code = message->data.result;
      const auto slot = std::find_if(
          running.begin(), running.end(), [easy](const auto& attempt) {
            return attempt && attempt->transfer().handle() == easy;
          });
      if (slot == running.end()) continue;
      const size_t i = static_cast<size_t>(slot - running.begin());
      DownloadOutcome& outcome = outcomes[i];
      // A stop request aborts the transfer from its progress callback; that
      // is no failure of the source.
      if (should_stop()) throw Interrupted();
      outcome.answer = (*slot)->transfer().finish(code);
      const std::optional<AttemptFailure> failure = judge_attempt(
          outcome.answer.code, outcome.answer.detail, outcome.answer.status,
          (*slot)->transfer().conditional());
      if (!failure) {
        outcome.kind = outcome.answer.status == 304
                           ? DownloadOutcome::Kind::kNotModified
                           : DownloadOutcome::Kind::kFetched;
        if (outcome.kind == DownloadOutcome::Kind::kFetched) {
          // Must come before the slot is reset, or the body would go with the try. After a 304 the
          // file stays in the try and is dropped with it.
          outcome.file = (*slot)->take_file();
        }
      } else if (outcome.answer.status == 404 &&
                 outcome.address + 1 < jobs[i].size()) {
        // A publisher that names its files by date may not have this
        // one yet: the next address is asked straight away.
        ++outcome.address;
        // The next address gets all kTries tries of its own. ready_at needs no change: it had
        // already passed when this try began, so the next pass may start the job.
        outcome.tries = 0;
        slot->reset();
        listener.not_found(i, jobs[i][outcome.address].url);
        continue;
      } else if (failure->retry && outcome.tries < kTries) {
        // With 2 tries made, no Retry-After and a jitter of 0.5, this gives 2 * (1 + 0.5 / 4) =
        // 2.25 s, or max_retry_wait if that is less.
        const double wait =
            retry_wait(outcome.tries, outcome.answer.retry_after,
                       settings.max_retry_wait, jitter(random));
        ready_at[i] =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(wait));
        // Frees the place during the wait, so that another job can use it.
        slot->reset();
        listener.retrying(i, failure->reason, wait);
        continue;
      } else {
        outcome.kind = DownloadOutcome::Kind::kFailed;
        outcome.failure = failure->reason;
        // An address of 2 means that the first two addresses answered 404 and the third failed for
        // the reason given.
        if (outcome.address > 0) {
          outcome.failure += " (and 404 for the " +
                             std::to_string(outcome.address) +
                             " newer addresses asked before it)";
        }
      }
      slot->reset();
      // Without this flag the empty slot would look like a job waiting for its next try.
      done[i] = true;
      --left;
      listener.finished(i, outcome);
    }

    auto wait = std::chrono::milliseconds(kPollMs);
    for (size_t i = 0; i < count; ++i) {
      if (running[i]) {
        listener.progress(i, running[i]->transfer().received(),
                          running[i]->transfer().expected());
      } else if (!done[i]) {
        wait = std::min(
            wait, std::chrono::ceil<std::chrono::milliseconds>(std::max(
                      ready_at[i] - Clock::now(), Clock::duration::zero())));
      }
    }
    if (left > 0) {
      curl_multi_poll(multi.multi, nullptr, 0, static_cast<int>(wait.count()),
                      nullptr);
    }
  }
  return outcomes;
}

}  // namespace tessarin::directory_builder
