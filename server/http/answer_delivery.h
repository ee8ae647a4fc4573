// How an answer's bytes reach a client that reads slowly, and when the
// console gives up on one that reads nothing at all.
#ifndef TESSARIN_SERVER_HTTP_ANSWER_DELIVERY_H_
#define TESSARIN_SERVER_HTTP_ANSWER_DELIVERY_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace tessarin {

// How long an answer waits for a client that takes none of its bytes before
// the connection is given up. A browser stops reading while it lays out a
// large table (Chromium, showing every row of a full directory on two
// cores, for up to 10 s at a time), so this is no limit on the answer as a
// whole: any progress starts it again.
inline constexpr std::chrono::seconds kClientIdleLimit{60};

// How an answer fared on its way to the client.
enum class Delivery {
  kWhole,         // every byte written went out to the client
  kClientIdle,    // the client took no byte for kClientIdleLimit
  kClientGone,    // the client closed or reset the connection first
  kAnswerFailed,  // producing the answer failed after it had started
};

// Waits until every byte written to `sock` has left it for the client:
// the console only serves loopback, where what has been sent has reached
// the client's socket, and a close then loses nothing. Meanwhile reads and
// drops what the client sends (closing a socket with unread input resets
// the connection, and the reset can take the answer's last bytes with it).
// Returns kWhole at once when nothing waits; gives up with kClientIdle when
// no byte left for `idle_limit`, with kClientGone when the client reset the
// connection.
Delivery wait_until_sent(int sock, std::chrono::milliseconds idle_limit);

// How many of the `bytes_sent` bytes written to `sock` its peer has
// acknowledged so far.
uint64_t bytes_acknowledged(int sock, uint64_t bytes_sent);

// The note the request log adds to the line of an answer that did not
// reach its client whole (`idle_limit` being the limit it ran out of);
// empty for kWhole.
std::string delivery_note(Delivery delivery, uint64_t bytes_taken,
                          std::chrono::milliseconds idle_limit);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_ANSWER_DELIVERY_H_
