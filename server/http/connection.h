// How the console takes each connection: a thread of its own and a socket
// stream that notes what the request log needs before the HTTP library has
// read a request, or when it never manages to.
#ifndef TESSARIN_SERVER_HTTP_CONNECTION_H_
#define TESSARIN_SERVER_HTTP_CONNECTION_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "server/http/answer_delivery.h"
#include "server/http/httplib_adapter.h"

namespace tessarin {

// What the connection served on the calling thread has shown so far. All
// empty (and false) on a thread that serves no connection.
struct ConnectionFacts {
  // The client's numeric address, known from the moment it connected.
  std::string client_address;
  // The request line as received, without its line end; at most
  // kMaxLoggedRequestLine bytes, with "..." added when it was longer.
  std::string request_line;
  // A method the HTTP library does not know (PROPFIND, BREW, ...), which
  // reaches the library under a stand-in name; empty for the others.
  std::string unknown_method;
  // True once a read waited its whole time limit for the client.
  bool read_timed_out = false;
  // Bytes of the answer handed to the socket so far.
  uint64_t bytes_sent = 0;
  // kWhole until a write finds the client gone or waits out the idle limit.
  Delivery delivery = Delivery::kWhole;
};
inline constexpr size_t kMaxLoggedRequestLine = 1024;

// The facts of the connection this thread is serving.
const ConnectionFacts& current_connection();

// Marks the answer of this thread's connection as failed part of the way:
// the connection is then reset, and its log line says so.
void note_answer_failed();

// The name under which a request with an unknown method reaches the HTTP
// library, which refuses methods outside its own list as unreadable; no
// endpoint serves it, so such a request ends up answered 404 or 405.
inline constexpr char kUnknownMethodStandIn[] = "PATCH";

// The method of `req` as the client sent it.
const std::string& requested_method(const httplib::Request& req);

// cpp-httplib's server with the console's connection handling: every
// connection runs on a thread of its own (an idle one is reused, without
// limit), is read through a stream that records ConnectionFacts, carries one
// request and is closed after its answer. A client that stops sending part
// of the way through its request line gets an answer when the read time
// limit runs out (the library otherwise closes without one). The write time
// limit (kClientIdleLimit unless set otherwise) bounds how long the answer
// waits for a client that reads nothing; the connection is closed only once
// the whole answer has gone out to the client or that limit ran out, and
// the request log line, written then, says which.
class ConsoleServer : public httplib::Server {
 public:
  ConsoleServer();
  // Where the request log lines go (standard error unless set).
  void set_request_log(std::FILE* log) { request_log_ = log; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::FILE* request_log_ = stderr;
};

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_CONNECTION_H_
