/*
 * Reports on several downloads at once, either as a block of terminal lines redrawn in place or as
 * plain messages written one after another. Start, retry, not-found and finish events go to both
 * set_line and say, and each of these ignores the style it does not serve, so the events need no
 * check of their own. A job is an index into parallel vectors of names, addresses, lines and start
 * times.
 */
#include "directory_builder/fetching/download_progress.h"

#include <algorithm>
#include <cmath>

#include "directory_builder/fetching/retry_rules.h"

namespace tessarin::directory_builder {
namespace {

// A live line that wraps would break the cursor arithmetic of the redraw.
constexpr size_t kLineWidth = 78;
// More often only costs terminal output nobody can read.
constexpr auto kRedrawInterval = std::chrono::milliseconds(150);

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Rounds before choosing the form, so 119.6 becomes 120 and reads "2 min 0 s", never "120 s".
// Below 10 one decimal is kept.
std::string seconds_text(double seconds) {
  if (seconds < 10) return one_decimal(seconds) + " s";
  const auto whole = static_cast<long long>(std::llround(seconds));
  if (whole < 120) return std::to_string(whole) + " s";
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) +
         " s";
}

}  // namespace

std::string byte_size(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  // The limit is 999.95 and not 1000 because one decimal would round anything from there up to
  // "1000.0": 999960 bytes read "1.0 MB". The last unit takes whatever is left, however large.
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  return one_decimal(value) + " " + units[unit];
}

// A negative `expected` means the size is unknown and leaves out the total and the time left. With
// 2000000 of 10000000 bytes after 4 seconds the text is "2.0 MB of 10.0 MB, 500.0 kB/s, 16 s
// left".
std::string transfer_status(uint64_t received, int64_t expected,
                            double seconds) {
  std::string text = byte_size(received);
  if (expected >= 0)
    text += " of " + byte_size(static_cast<uint64_t>(expected));
  // Returns before the rate is formed: zero seconds or zero bytes would lead to a division by
  // zero.
  if (seconds <= 0 || received == 0) return text;
  const double rate = static_cast<double>(received) / seconds;
  text += ", " + byte_size(static_cast<uint64_t>(rate)) + "/s";
  // The subtraction is unsigned, so more bytes than announced would wrap round to a huge remainder
  // without this test.
  if (expected >= 0 && static_cast<uint64_t>(expected) >= received) {
    text += ", " +
            seconds_text(static_cast<double>(expected - received) / rate) +
            " left";
  }
  return text;
}

// The later vectors take their size from names_, not from the parameter, which has been moved from
// by then; names_ must therefore be declared before them in the class.
DownloadProgress::DownloadProgress(std::vector<std::string> names,
                                   std::vector<std::string> urls,
                                   ProgressStyle style, std::FILE* out)
    : names_(std::move(names)),
      urls_(std::move(urls)),
      style_(style),
      out_(out),
      lines_(names_.size(), "waiting"),
      started_at_(names_.size(), Clock::now()) {
  for (const std::string& name : names_) {
    name_width_ = std::max(name_width_, name.size());
  }
  draw();
}

void DownloadProgress::started(size_t job, int attempt) {
  // Restarted at every try, so speed and duration cover the current try alone. Tries count from 1.
  started_at_[job] = Clock::now();
  const std::string tries =
      "try " + std::to_string(attempt) + " of " + std::to_string(kTries);
  set_line(job, attempt == 1 ? "connecting" : "connecting (" + tries + ")");
  say(job, attempt == 1 ? "downloading " + urls_[job] : tries);
}

void DownloadProgress::progress(size_t job, uint64_t received,
                                int64_t expected) {
  if (style_ != ProgressStyle::kLive) return;
  const std::chrono::duration<double> elapsed = Clock::now() - started_at_[job];
  lines_[job] = transfer_status(received, expected, elapsed.count());
  // The line is stored even when no redraw is due, so the next one, whichever job causes it, shows
  // the latest figures.
  if (Clock::now() - last_draw_ >= kRedrawInterval) draw();
}

void DownloadProgress::retrying(size_t job, const std::string& reason,
                                double wait_seconds) {
  const std::string text =
      reason + "; trying again in " + seconds_text(wait_seconds);
  set_line(job, text);
  say(job, text);
}

void DownloadProgress::not_found(size_t job, const std::string& next_url) {
  const std::string text = "not found (HTTP 404): " + urls_[job];
  set_line(job, "not found; trying an earlier file");
  say(job, text);
  // Replaced only after the message has named the missing address; the next first try then
  // announces the new one.
  urls_[job] = next_url;
}

void DownloadProgress::finished(size_t job, const DownloadOutcome& outcome) {
  const std::chrono::duration<double> elapsed = Clock::now() - started_at_[job];
  std::string text;
  switch (outcome.kind) {
    case DownloadOutcome::Kind::kFetched:
      text = "downloaded " + byte_size(outcome.answer.bytes) + " in " +
             seconds_text(elapsed.count());
      break;
    case DownloadOutcome::Kind::kNotModified:
      text = "unchanged since the cached copy";
      break;
    case DownloadOutcome::Kind::kFailed:
      text = "failed: " + outcome.failure;
      break;
  }
  set_line(job, text);
  say(job, text);
}

void DownloadProgress::set_line(size_t job, const std::string& text) {
  if (style_ != ProgressStyle::kLive) return;
  lines_[job] = text;
  draw();
}

void DownloadProgress::say(size_t job, const std::string& text) {
  if (style_ != ProgressStyle::kPlain) return;
  std::fprintf(out_, "%s: %s\n", names_[job].c_str(), text.c_str());
  // Flushed so that each message appears at once, even where the stream is buffered.
  std::fflush(out_);
}

// Builds the whole block first and writes it in one call, which avoids showing it half redrawn.
// Every line ends in a newline, leaving the cursor just below the block, so moving up by the
// number of lines reaches its top. On the first draw there is nothing to move over.
void DownloadProgress::draw() {
  if (style_ != ProgressStyle::kLive) return;
  std::string screen;
  // Back to the first line drawn, then every line rewritten and cleared to
  // its end.
  if (drawn_) screen += "\x1b[" + std::to_string(lines_.size()) + "A";
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string line = names_[i];
    // Pads each name to the longest plus two spaces, so that the texts start in one column.
    line.resize(name_width_ + 2, ' ');
    line += lines_[i];
    if (line.size() > kLineWidth) line.resize(kLineWidth);
    screen += "\r" + line + "\x1b[K\n";
  }
  std::fputs(screen.c_str(), out_);
  std::fflush(out_);
  drawn_ = true;
  last_draw_ = Clock::now();
}

}  // namespace tessarin::directory_builder
