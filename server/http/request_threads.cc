#include "server/http/request_threads.h"

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tessarin {
namespace {

constexpr size_t kThreadStack = 1024 * 1024;
constexpr auto kIdleThreadLife = std::chrono::seconds(2);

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
  // lives on with the threads that still use it.
  void shutdown() override {}

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    size_t idle = 0;
    size_t live = 0;
  };
  struct Start {
    std::shared_ptr<State> state;
    std::function<void()> task;
  };

  void start_thread(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      ++state_->live;
    }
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
      {
        std::lock_guard<std::mutex> lock(state_->mutex);
        --state_->live;
      }
      // Out of threads: serving on the accept thread is slower but still
      // answers, and it closes the connection's socket.
      std::unique_ptr<Start> owned(start);
      owned->task();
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
      ++state->idle;
      if (!state->wake.wait_for(lock, kIdleThreadLife,
                                [&state] { return !state->tasks.empty(); })) {
        --state->idle;
        bool last = --state->live == 0;
        lock.unlock();
        // The C library keeps the memory of freed blocks in its heaps, where
        // the next request reuses it without asking the system again. Once
        // the last thread has had nothing to do for a while the console is
        // idle, and what the heaps hold goes back to the system.
        if (last) malloc_trim(0);
        return nullptr;
      }
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

httplib::TaskQueue* new_thread_per_request_queue() {
  return new ThreadPerRequest;
}

}  // namespace tessarin
