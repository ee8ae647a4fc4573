#include "server/http/body_pipe.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace tessarin {

struct BodyPipe::State {
  State(size_t chunk_size, size_t ahead)
      : chunk_size(chunk_size), ahead(ahead) {}
  const size_t chunk_size;
  const size_t ahead;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> ready;
  size_t ready_bytes = 0;
  // Buffers of chunks already sent, for the writer to fill again: memory
  // that is mapped already and stays in the cache.
  std::vector<std::string> spare;
  bool finished = false;
  bool stopped = false;
  std::exception_ptr failure;
};

namespace {

// The pipe was closed: the writer unwinds, closing what it holds.
struct PipeStopped {};

class PipeSink : public BodySink {
 public:
  explicit PipeSink(BodyPipe::State& state)
      : BodySink(state.chunk_size), state_(state) {
    text().reserve(state.chunk_size + state.chunk_size / 4);
  }

  void hand_over(std::string& text) override {
    std::string buffer;
    {
      std::unique_lock<std::mutex> lock(state_.mutex);
      state_.changed.wait(lock, [this] {
        return state_.stopped || state_.ready_bytes < state_.ahead;
      });
      if (state_.stopped) throw PipeStopped{};
      state_.ready_bytes += text.size();
      state_.ready.push_back(std::move(text));
      if (!state_.spare.empty()) {
        buffer = std::move(state_.spare.back());
        state_.spare.pop_back();
      }
    }
    state_.changed.notify_all();
    buffer.clear();
    buffer.reserve(state_.chunk_size + state_.chunk_size / 4);
    text = std::move(buffer);
  }

  // What the writer left in its last, partial chunk.
  void finish() {
    if (!text().empty()) hand_over(text());
  }

 private:
  BodyPipe::State& state_;
};

void produce(const std::shared_ptr<BodyPipe::State>& state,
             const BodyWriter& writer) {
  std::exception_ptr failure;
  try {
    PipeSink sink(*state);
    writer(sink);
    sink.finish();
  } catch (const PipeStopped&) {
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->finished = true;
    state->failure = failure;
  }
  state->changed.notify_all();
}

}  // namespace

BodyPipe::BodyPipe(BodyWriter writer, size_t chunk_size, size_t ahead)
    : state_(std::make_shared<State>(chunk_size, ahead)) {
  thread_ = std::thread(
      [state = state_, writer = std::move(writer)] { produce(state, writer); });
}

BodyPipe::~BodyPipe() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopped = true;
  }
  state_->changed.notify_all();
  thread_.join();
}

void BodyPipe::wait_until_ahead() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [this] {
    return state_->finished || state_->ready_bytes >= state_->ahead;
  });
  if (state_->failure) std::rethrow_exception(state_->failure);
}

bool BodyPipe::next(std::string& chunk) {
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(
        lock, [this] { return !state_->ready.empty() || state_->finished; });
    if (state_->ready.empty()) {
      if (state_->failure) std::rethrow_exception(state_->failure);
      return false;
    }
    if (chunk.capacity() > 0) state_->spare.push_back(std::move(chunk));
    chunk = std::move(state_->ready.front());
    state_->ready.pop_front();
    state_->ready_bytes -= chunk.size();
  }
  state_->changed.notify_all();
  return true;
}

}  // namespace tessarin
