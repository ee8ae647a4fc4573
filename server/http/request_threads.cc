#include "server/http/request_threads.h"

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace tessarin {
namespace {

constexpr size_t kThreadStack = 1024 * 1024;
constexpr auto kIdleThreadLife = std::chrono::seconds(2);
// How long after an answer the heap is trimmed: answers that follow soon
// (a page and its export, a burst of prefix lists) reuse the freed memory
// without faulting fresh pages in, and a busy console trims at most this
// often.
constexpr auto kTrimDelay = std::chrono::seconds(2);

// A slow prefix lookup must never hold up a page, so every request gets a
// thread of its own: an idle thread when one is waiting, else a new one,
// with no limit. Reusing threads spares a thread creation per request;
// threads idle for a while end, so the count falls back after a burst.
class ThreadPerRequest : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->idle > 0) {
        --state_->idle;  // that thread is now spoken for
        state_->tasks.push_back(std::move(task));
        state_->wake.notify_one();
        return;
      }
    }
    start_thread(std::move(task));
  }
  // Requests still running when the server stops are abandoned; the state
  // lives on with the threads that still use it. A trim still waiting is
  // given up.
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stopping = true;
    }
    state_->trim_wake.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    size_t idle = 0;
    // When the heap is trimmed next; unset when no answer has ended since
    // the last trim.
    std::optional<std::chrono::steady_clock::time_point> trim_at;
    std::condition_variable trim_wake;
    bool stopping = false;
  };
  struct Start {
    std::shared_ptr<State> state;
    std::function<void()> task;
  };

  void start_thread(std::function<void()> task) {
    auto* start = new Start{state_, std::move(task)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A request needs far less than the default 8 MiB of stack, and small
    // stacks are kept by the C library for reuse.
    pthread_attr_setstacksize(&attributes, kThreadStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, work, start);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
      // Out of threads: serving on the accept thread is slower but still
      // answers, and it closes the connection's socket.
      std::unique_ptr<Start> owned(start);
      owned->task();
      std::lock_guard<std::mutex> lock(state_->mutex);
      answer_ended(state_);
    }
  }

  static void* work(void* argument) {
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    std::shared_ptr<State> state = std::move(start->state);
    std::function<void()> task = std::move(start->task);
    start.reset();
    while (true) {
      task();
      task = nullptr;
      std::unique_lock<std::mutex> lock(state->mutex);
      answer_ended(state);
      ++state->idle;
      if (!state->wake.wait_for(lock, kIdleThreadLife,
                                [&state] { return !state->tasks.empty(); })) {
        --state->idle;
        return nullptr;
      }
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
  }

  // The C library keeps the memory of freed blocks in its heap, where the
  // next request reuses it without asking the system again; what the heap
  // holds above its top goes back only past M_TRIM_THRESHOLD (console.cc),
  // so an answer of up to 64 MiB, or one whose blocks lie between others
  // still in use, would stay resident for good. A trim hands every free page
  // back, kTrimDelay after the first answer that ended since the last trim.
  // Waiting instead until the request threads fall idle would never trim
  // while small requests keep coming, nor while one thread waits on a slow
  // client or prefix service; so the wait and the trim run on a thread of
  // their own, which ends with its trim, and no thread is kept while the
  // console has nothing to give back.
  //
  // Called with the state's lock held once a task has ended and freed what
  // its answer took.
  static void answer_ended(const std::shared_ptr<State>& state) {
    if (state->trim_at || state->stopping) return;  // a trim is due already
    state->trim_at = std::chrono::steady_clock::now() + kTrimDelay;
    try {
      std::thread(trim_heap, state).detach();
    } catch (const std::system_error&) {
      state->trim_at.reset();  // out of threads: the next answer tries again
    }
  }

  static void trim_heap(const std::shared_ptr<State>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    const auto at = *state->trim_at;
    if (state->trim_wake.wait_until(lock, at,
                                    [&state] { return state->stopping; })) {
      return;
    }
    state->trim_at.reset();
    lock.unlock();
    // The heap's lock is held only while the trim walks the free blocks.
    malloc_trim(0);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

httplib::TaskQueue* new_thread_per_request_queue() {
  return new ThreadPerRequest;
}

}  // namespace tessarin
