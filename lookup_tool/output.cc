#include "lookup_tool/output.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessarin::lookup_tool {

// Room for a full piece and the records of one more term or route, so that
// appending never reallocates in the usual case.
Output::Output(int fd) : fd_(fd) { text_.reserve(kPiece + kPiece / 4); }

void Output::flush() {
  if (text_.empty()) return;
  if (turns_ != nullptr) turns_->wait_for(ticket_);
  size_t written = 0;
  while (written < text_.size()) {
    const ssize_t n =
        write(fd_, text_.data() + written, text_.size() - written);
    if (n >= 0) {
      written += static_cast<size_t>(n);
    } else if (errno == EPIPE) {
      throw ReaderGone{};
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot write standard output");
    }
  }
  text_.clear();
}

}  // namespace tessarin::lookup_tool
