#include "lookup_tool/input_chunks.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace tessarin::lookup_tool {
namespace {

std::string cannot_read(const std::string& name, int error) {
  return "tessarin-lookup: cannot read " + name + ": " +
         std::generic_category().message(error) + "\n";
}

}  // namespace

InputChunks::InputChunks(std::vector<std::string> files)
    : files_(std::move(files)), cancel_fd_(eventfd(0, EFD_CLOEXEC)) {
  if (files_.empty()) files_.push_back("-");
  if (cancel_fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
}

InputChunks::~InputChunks() {
  close_file();
  close(cancel_fd_);
}

void InputChunks::cancel() {
  const uint64_t one = 1;
  // Only fails when the counter is full, which it then stays readable as.
  (void)!write(cancel_fd_, &one, sizeof one);
}

void InputChunks::close_file() {
  reader_.reset();
  if (fd_ > STDIN_FILENO) close(fd_);
  fd_ = -1;
}

bool InputChunks::open_next(InputChunk& chunk) {
  if (next_file_ == files_.size()) return false;
  const std::string& file = files_[next_file_++];
  const bool standard_input = file == "-";
  name_ = standard_input ? "standard input" : file;
  fd_ =
      standard_input ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    chunk.failure = cannot_read(name_, errno);
    return true;
  }
  reader_.emplace(fd_, cancel_fd_);
  return true;
}

bool InputChunks::take(InputChunk& chunk) {
  std::lock_guard lock(mutex_);
  chunk.lines.clear();
  chunk.failure.clear();
  while (chunk.lines.empty() && chunk.failure.empty()) {
    if (!reader_ && !open_next(chunk)) return false;
    chunk.name = name_;
    if (!reader_) break;  // it could not be opened
    chunk.first_line = reader_->line_number() + 1;
    try {
      while (chunk.lines.size() < kChunkBytes &&
             !(reader_->may_wait() && !chunk.lines.empty())) {
        if (reader_->append_lines(chunk.lines,
                                  kChunkBytes - chunk.lines.size()) == 0) {
          close_file();
          break;
        }
      }
    } catch (const ReadFailure& error) {
      chunk.failure = cannot_read(name_, error.code().value());
      close_file();
    }
  }
  chunk.ticket = next_ticket_++;
  return true;
}

size_t regular_input_bytes(const std::vector<std::string>& files) {
  size_t bytes = 0;
  for (const std::string& file :
       files.empty() ? std::vector<std::string>{"-"} : files) {
    struct stat status;
    const int got = file == "-" ? fstat(STDIN_FILENO, &status)
                                : stat(file.c_str(), &status);
    if (got == 0 && S_ISREG(status.st_mode)) {
      bytes += static_cast<size_t>(status.st_size);
    }
  }
  return bytes;
}

}  // namespace tessarin::lookup_tool
