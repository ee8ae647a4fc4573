// How a handler builds a large answer body so that it reaches the client
// from the memory it was written into: in parts that never move once
// written, or produced piece by piece while it is being sent.
#ifndef TESSARIN_SERVER_HANDLERS_ANSWER_BODY_H_
#define TESSARIN_SERVER_HANDLERS_ANSWER_BODY_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tessarin {

// A body of several strings, sent one after the other under one
// Content-Length. Appending to one string of unknown final size would copy
// everything written so far each time it outgrows its buffer, into memory
// the system has to map afresh; parts of a fixed size come from the heap's
// reused memory and are never copied.
using BodyParts = std::vector<std::string>;

// The bytes each new part has room for.
inline constexpr size_t kBodyPartSize = 1024 * 1024;

// The string to append the next piece (such as one table row) to: the last
// of `first` and `more`, or a new part of kBodyPartSize bytes added to
// `more` when the last has less than `piece_room` bytes to spare. A piece
// larger than that room still fits: that one part then grows.
std::string& room_to_append(std::string& first, BodyParts& more,
                            size_t piece_room = 4096);

// Where a body produced while it is sent goes. The producer appends to
// text() and calls pass_on() after each piece; once text() holds a chunk's
// worth the sink takes it over as it is and leaves text() empty (with a
// buffer of its own again), so the whole body is never held at once.
class BodySink {
 public:
  explicit BodySink(size_t chunk_size) : chunk_size_(chunk_size) {}
  virtual ~BodySink() = default;
  std::string& text() { return text_; }
  void pass_on() {
    if (text_.size() >= chunk_size_) hand_over(text_);
  }

 protected:
  // Takes `text` over and leaves it empty; throws to stop the producer
  // when the body cannot go on.
  virtual void hand_over(std::string& text) = 0;
  size_t chunk_size() const { return chunk_size_; }

 private:
  const size_t chunk_size_;
  std::string text_;
};

// Produces a whole body into `sink`; throws what the production throws. It
// runs on a thread of its own after the handler has returned, so it must
// depend on nothing but what it captured.
using BodyWriter = std::function<void(BodySink& sink)>;

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_ANSWER_BODY_H_
