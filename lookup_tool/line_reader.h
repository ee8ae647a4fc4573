// The lines of one input file, read in large blocks with read(2) and cut at
// each LF with memchr: no allocation and no copy per line.
#ifndef TESSARIN_LOOKUP_TOOL_LINE_READER_H_
#define TESSARIN_LOOKUP_TOOL_LINE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tessarin::lookup_tool {

// A file could not be opened or read; code() says why.
class ReadFailure : public std::system_error {
 public:
  explicit ReadFailure(int error)
      : std::system_error(error, std::generic_category()) {}
};

// The reading was called off (see LineReader's `cancel_fd`).
struct ReadCancelled {};

class LineReader {
 public:
  // Reads file descriptor `fd`, which stays open afterwards. A read that
  // has to wait for input (on a pipe or terminal) also ends when file
  // descriptor `cancel_fd` becomes readable, with ReadCancelled.
  LineReader(int fd, int cancel_fd);

  // True when the next call of `next` may have to wait for more input: no
  // whole line is read yet from a pipe or terminal that may send more.
  bool may_wait() const;

  // Sets `line` to the next line without its LF (a CR before it is kept)
  // and returns true, or returns false at the end of the input. A line
  // longer than kLongestLine comes as its first kLongestLine bytes; the
  // rest of it is skipped. Throws ReadFailure when a read fails.
  bool next(std::string_view& line);

  // Appends to `out` the next lines, each followed by an LF and each as
  // `next` gives it: those read already, up to about `most` bytes, or, when
  // none is, the next one alone. Returns how many; 0 at the end of the
  // input. Throws as `next`.
  size_t append_lines(std::string& out, size_t most);

  // The number of the line `next` gave last, counting from 1.
  size_t line_number() const { return line_number_; }

  static constexpr size_t kLongestLine = size_t{1} << 16;

 private:
  // Moves the unread bytes to the front and reads more after them; false
  // at the end of the input.
  bool fill();

  // Waits until `fd_` has input or `cancel_fd_` is readable.
  void wait_for_input() const;

  int fd_;
  int cancel_fd_;
  bool regular_file_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the unread bytes: [begin_, end_)
  size_t end_ = 0;
  size_t scanned_ = 0;  // bytes of the unread line known to hold no LF
  bool at_end_ = false;
  bool skipping_ = false;  // inside the rest of an overlong line
  size_t line_number_ = 0;
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_LINE_READER_H_
