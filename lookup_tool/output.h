// Standard output through one large buffer: records are appended to its
// text and written out in large pieces, with write(2) directly.
#ifndef TESSARIN_LOOKUP_TOOL_OUTPUT_H_
#define TESSARIN_LOOKUP_TOOL_OUTPUT_H_

#include <cstddef>
#include <string>

namespace tessarin::lookup_tool {

// The reader of the output went away (EPIPE): nothing more can be written,
// and nothing is wrong.
struct ReaderGone {};

class Output {
 public:
  // Writes to file descriptor `fd`, which stays open afterwards.
  explicit Output(int fd);

  // The text not written yet; records are appended here.
  std::string& text() { return text_; }

  // Writes the text once it holds kPiece bytes or more. Throws as flush.
  void flush_when_full() {
    if (text_.size() >= kPiece) flush();
  }

  // Writes all of the text. Throws ReaderGone when the reader has gone
  // (SIGPIPE must be ignored), std::system_error on any other failure.
  void flush();

  // Large enough that writing costs few calls, small enough to stay in the
  // processor's cache between them.
  static constexpr size_t kPiece = size_t{256} << 10;

 private:
  int fd_;
  std::string text_;
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_OUTPUT_H_
