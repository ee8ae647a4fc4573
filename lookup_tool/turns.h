// Turns taken in the order of numbered tickets, for threads that answer the
// input's pieces at once but must write their answers in the input's order:
// a thread writes only while its piece's ticket has the turn, and passes the
// turn to the next ticket when its piece is written whole.
#ifndef TESSARIN_LOOKUP_TOOL_TURNS_H_
#define TESSARIN_LOOKUP_TOOL_TURNS_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tessarin::lookup_tool {

// The run was stopped (Turns::stop) while a thread waited for its turn.
struct TurnsStopped {};

class Turns {
 public:
  // Returns once `ticket` has the turn: tickets 0 to ticket - 1 have all
  // been passed. Throws TurnsStopped once stop() has been called.
  void wait_for(size_t ticket);

  // Ends the turn of `ticket`, which must have it; the next ticket has it.
  void pass(size_t ticket);

  // Wakes every waiting thread, which, like any that waits later, gets
  // TurnsStopped: the run ends without writing more.
  void stop();
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t current_ = 0;
  bool stopped_ = false;
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_TURNS_H_
