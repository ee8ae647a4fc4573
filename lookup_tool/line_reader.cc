#include "lookup_tool/line_reader.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessarin::lookup_tool {
namespace {

// Large enough that a read brings tens of thousands of lines, and at least
// twice the longest line, so that an unfinished line never fills it.
constexpr size_t kBlock = size_t{1} << 20;

bool is_regular_file(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

LineReader::LineReader(int fd, int cancel_fd)
    : fd_(fd),
      cancel_fd_(cancel_fd),
      regular_file_(is_regular_file(fd)),
      buffer_(kBlock) {}

bool LineReader::may_wait() const {
  if (regular_file_ || at_end_) return false;
  const size_t unread = end_ - begin_;
  if (!skipping_ && unread >= kLongestLine) return false;
  return std::memchr(buffer_.data() + begin_ + scanned_, '\n',
                     unread - scanned_) == nullptr;
}

void LineReader::wait_for_input() const {
  pollfd waits[2] = {{fd_, POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw ReadFailure(errno);
    }
    if (waits[1].revents != 0) throw ReadCancelled{};
    // Input, its end or an error: read(2) tells which.
    if (waits[0].revents != 0) return;
  }
}

bool LineReader::next(std::string_view& line) {
  for (;;) {
    char* const data = buffer_.data();
    const size_t from = begin_ + scanned_;
    const void* found = std::memchr(data + from, '\n', end_ - from);
    if (found != nullptr) {
      const size_t stop = static_cast<size_t>(static_cast<const char*>(found) -
                                              static_cast<const char*>(data));
      const size_t start = begin_;
      begin_ = stop + 1;
      scanned_ = 0;
      if (skipping_) {
        skipping_ = false;
        continue;
      }
      line = std::string_view(data + start, stop - start);
      ++line_number_;
      return true;
    }
    scanned_ = end_ - begin_;
    if (skipping_) {
      begin_ = end_;
      scanned_ = 0;
    } else if (scanned_ >= kLongestLine) {
      // The caller is done with the line before it asks for the next, which
      // is when these bytes may be overwritten.
      line = std::string_view(data + begin_, kLongestLine);
      ++line_number_;
      begin_ = end_;
      scanned_ = 0;
      skipping_ = true;
      return true;
    }
    if (!fill()) {
      if (skipping_ || end_ == begin_) return false;
      // The last line, without an LF.
      line = std::string_view(data + begin_, end_ - begin_);
      ++line_number_;
      begin_ = end_;
      scanned_ = 0;
      return true;
    }
  }
}

size_t LineReader::append_lines(std::string& out, size_t most) {
  if (!skipping_) {
    // The whole lines already read, copied at once.
    const char* const data = buffer_.data();
    const size_t limit = std::min(end_, begin_ + most);
    const void* const last = memrchr(data + begin_, '\n', limit - begin_);
    if (last != nullptr) {
      const size_t stop =
          static_cast<size_t>(static_cast<const char*>(last) - data) + 1;
      const size_t lines =
          static_cast<size_t>(std::count(data + begin_, data + stop, '\n'));
      out.append(data + begin_, stop - begin_);
      begin_ = stop;
      scanned_ = 0;
      line_number_ += lines;
      return lines;
    }
  }
  std::string_view line;
  if (!next(line)) return 0;
  out.append(line);
  out += '\n';
  return 1;
}

bool LineReader::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    if (!regular_file_) wait_for_input();
    const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (errno != EINTR) {
      throw ReadFailure(errno);
    }
  }
}

}  // namespace tessarin::lookup_tool
