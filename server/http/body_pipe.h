// A body writer running on a thread of its own, ahead of the connection
// that sends what it produces.
#ifndef TESSARIN_SERVER_HTTP_BODY_PIPE_H_
#define TESSARIN_SERVER_HTTP_BODY_PIPE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "server/handlers/answer_body.h"

namespace tessarin {

class BodyPipe {
 public:
  // Starts `writer` on a new thread; it produces chunks of `chunk_size`
  // bytes and runs at most `ahead` bytes ahead of what next() has taken.
  BodyPipe(BodyWriter writer, size_t chunk_size, size_t ahead);
  // Stops the writer at its next chunk if it still runs, and waits for it.
  ~BodyPipe();
  BodyPipe(const BodyPipe&) = delete;
  BodyPipe& operator=(const BodyPipe&) = delete;

  // Waits until the writer has run `ahead` bytes ahead or finished. Throws
  // what the writer threw when it failed before that.
  void wait_until_ahead();

  // Waits for the next chunk and puts it into `chunk` (whose buffer the
  // writer reuses); false at the end of the body. Throws what the writer
  // threw, once every chunk it made before failing has been taken.
  bool next(std::string& chunk);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_BODY_PIPE_H_
