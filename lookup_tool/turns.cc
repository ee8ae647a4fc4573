#include "lookup_tool/turns.h"

namespace tessarin::lookup_tool {

void Turns::wait_for(size_t ticket) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || current_ == ticket; });
  if (stopped_) throw TurnsStopped{};
}

void Turns::pass(size_t ticket) {
  {
    std::lock_guard lock(mutex_);
    current_ = ticket + 1;
  }
  // Every waiter checks its own ticket; there are as many as threads.
  changed_.notify_all();
}

void Turns::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool Turns::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

}  // namespace tessarin::lookup_tool
