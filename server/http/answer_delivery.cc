#include "server/http/answer_delivery.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tessarin {
namespace {

using Clock = std::chrono::steady_clock;

// The kernel tells no event when bytes leave the socket, so the count
// still waiting is looked at again after waits that grow from 1 ms to
// 50 ms: a client that reads at once costs next to nothing, a slow one
// twenty wake-ups a second.
constexpr std::chrono::milliseconds kFirstLook{1};
constexpr std::chrono::milliseconds kLongestLook{50};

// Bytes written to `sock` that have not been sent yet because the client's
// window is full (SIOCOUTQNSD), or that the client has not acknowledged yet
// (SIOCOUTQ); -1 when the socket cannot tell.
int64_t queued(int sock, unsigned long request) {
  int count = 0;
  if (ioctl(sock, request, &count) != 0) return -1;
  return count;
}

// Reads and drops what the client sent after its request. False once its
// sending side has ended or failed: nothing more will come.
bool discard_input(int sock) {
  char scrap[4096];
  while (true) {
    ssize_t received = recv(sock, scrap, sizeof scrap, MSG_DONTWAIT);
    if (received > 0) continue;
    if (received < 0 && errno == EINTR) continue;
    return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

Delivery wait_until_sent(int sock, std::chrono::milliseconds idle_limit) {
  int64_t left = queued(sock, SIOCOUTQNSD);
  Clock::time_point deadline = Clock::now() + idle_limit;
  std::chrono::milliseconds look = kFirstLook;
  bool input_open = true;
  while (left > 0) {
    Clock::time_point now = Clock::now();
    if (now >= deadline) return Delivery::kClientIdle;
    auto wait = std::min<Clock::duration>(look, deadline - now);
    pollfd entry{sock, static_cast<short>(input_open ? POLLIN : 0), 0};
    int ready =
        poll(&entry, 1,
             static_cast<int>(
                 std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (ready < 0 && errno != EINTR) return Delivery::kClientGone;
    if (ready > 0 && (entry.revents & (POLLERR | POLLHUP))) {
      // A reset: what is still queued will never leave.
      return Delivery::kClientGone;
    }
    if (ready > 0 && (entry.revents & POLLIN)) {
      input_open = discard_input(sock);
    }
    int64_t now_left = queued(sock, SIOCOUTQNSD);
    if (now_left < 0) return Delivery::kClientGone;
    if (now_left < left) {
      // Progress: the client is reading, however slowly.
      deadline = Clock::now() + idle_limit;
    }
    look = std::min(look * 2, kLongestLook);
    left = now_left;
  }
  if (left < 0) return Delivery::kClientGone;
  // Input left unread would turn the close into a reset.
  discard_input(sock);
  return Delivery::kWhole;
}

uint64_t bytes_acknowledged(int sock, uint64_t bytes_sent) {
  int64_t left = queued(sock, SIOCOUTQ);
  uint64_t unacknowledged = left > 0 ? static_cast<uint64_t>(left) : 0;
  return bytes_sent - std::min(bytes_sent, unacknowledged);
}

std::string delivery_note(Delivery delivery, uint64_t bytes_taken,
                          std::chrono::milliseconds idle_limit) {
  switch (delivery) {
    case Delivery::kWhole:
      return "";
    case Delivery::kClientIdle:
      return "answer cut off: the client read nothing for " +
             std::to_string(
                 std::chrono::duration_cast<std::chrono::seconds>(idle_limit)
                     .count()) +
             " s, after " + std::to_string(bytes_taken) + " bytes";
    case Delivery::kClientGone:
      return "answer cut off: the client closed the connection after " +
             std::to_string(bytes_taken) + " bytes";
    case Delivery::kAnswerFailed:
      return "answer cut off: producing it failed after " +
             std::to_string(bytes_taken) + " bytes";
  }
  return "";
}

}  // namespace tessarin
