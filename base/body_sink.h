// Where a body produced while it is sent goes: the writers of streamed
// answers (pages, documents, exports) append to it piece by piece, and
// whoever sends the answer decides what becomes of each chunk.
#ifndef TESSARIN_BASE_BODY_SINK_H_
#define TESSARIN_BASE_BODY_SINK_H_

#include <cstddef>
#include <string>

namespace tessarin {

// The producer appends to text() and calls pass_on() after each piece;
// once text() holds a chunk's worth the sink takes it over as it is and
// leaves text() empty (with a buffer of its own again), so the whole body
// is never held at once.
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

}  // namespace tessarin

#endif  // TESSARIN_BASE_BODY_SINK_H_
