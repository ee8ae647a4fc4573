// Standard output through a large buffer: records are appended to its text
// and written out in large pieces, with write(2) directly, each write
// waiting for its piece's turn when several threads share the output.
#ifndef TESSARIN_LOOKUP_TOOL_OUTPUT_H_
#define TESSARIN_LOOKUP_TOOL_OUTPUT_H_

#include <cstddef>
#include <string>

#include "lookup_tool/turns.h"

namespace tessarin::lookup_tool {

// The reader of the output went away (EPIPE): nothing more can be written,
// and nothing is wrong.
struct ReaderGone {};

class Output {
 public:
  // Writes to file descriptor `fd`, which stays open afterwards.
  explicit Output(int fd);

  // Makes every write from now on wait first for `ticket`'s turn in
  // `turns`, which must outlive this object.
  void take_turn(Turns& turns, size_t ticket) {
    turns_ = &turns;
    ticket_ = ticket;
  }

  // The text not written yet; records are appended here.
  std::string& text() { return text_; }

  // Writes the text once it holds kPiece bytes or more. Throws as flush.
  void flush_when_full() {
    if (text_.size() >= kPiece) flush();
  }

  // Writes all of the text, once the turn is its (take_turn). Throws
  // ReaderGone when the reader has gone (SIGPIPE must be ignored),
  // TurnsStopped as Turns::wait_for, std::system_error on any other failure.
  void flush();

  // Large enough that writing costs few calls and that a thread seldom
  // waits for its turn before its piece of the input is answered whole,
  // small enough to stay in the processor's cache between writes.
  static constexpr size_t kPiece = size_t{1} << 20;

 private:
  int fd_;
  Turns* turns_ = nullptr;
  size_t ticket_ = 0;
  std::string text_;
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_OUTPUT_H_
