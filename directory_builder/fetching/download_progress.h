// What the user sees of downloads on standard error: on a terminal, one line
// per source rewritten in place (name, bytes of total, rate, time left);
// elsewhere, one plain line per event; with --quiet, nothing.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_PROGRESS_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "directory_builder/fetching/download_queue.h"

namespace tessarin::directory_builder {

enum class ProgressStyle { kLive, kPlain, kQuiet };

// "812 B", "40.0 kB", "23.8 MB" (powers of 1000, as download tools show).
std::string byte_size(uint64_t bytes);

// "1.2 MB of 5.1 MB, 3.4 MB/s, 2 s left" for `received` bytes of `expected`
// (-1: unknown, then neither total nor time left) after `seconds`.
std::string transfer_status(uint64_t received, int64_t expected,
                            double seconds);

class DownloadProgress : public DownloadListener {
 public:
  // One line for each of `names`, written to `out` in `style`.
  DownloadProgress(std::vector<std::string> names,
                   std::vector<std::string> urls, ProgressStyle style,
                   std::FILE* out);

  void started(size_t job, int attempt) override;
  void progress(size_t job, uint64_t received, int64_t expected) override;
  void retrying(size_t job, const std::string& reason,
                double wait_seconds) override;
  void not_found(size_t job, const std::string& next_url) override;
  void finished(size_t job, const DownloadOutcome& outcome) override;

 private:
  using Clock = std::chrono::steady_clock;
  void set_line(size_t job, const std::string& text);
  void say(size_t job, const std::string& text);
  void draw();

  std::vector<std::string> names_;
  std::vector<std::string> urls_;
  ProgressStyle style_;
  std::FILE* out_;
  size_t name_width_ = 0;
  std::vector<std::string> lines_;
  std::vector<Clock::time_point> started_at_;
  bool drawn_ = false;
  Clock::time_point last_draw_;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_PROGRESS_H_
