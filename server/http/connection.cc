#include "server/http/connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "server/http/request_log.h"
#include "server/http/request_threads.h"

namespace tessarin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadBuffer = 4096;

thread_local ConnectionFacts facts_of_this_thread;

// A method that is a well-formed HTTP token but none of those the HTTP
// library accepts; methods are case-sensitive, so "get" is one of them.
bool is_unknown_method(std::string_view method) {
  static constexpr std::string_view kLibraryMethods[] = {
      "GET",     "HEAD",    "POST",  "PUT",   "DELETE",
      "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
  static constexpr std::string_view kTokenSymbols = "!#$%&'*+-.^_`|~";
  if (method.empty()) return false;
  for (unsigned char c : method) {
    if (!is_ascii_alphanumeric(static_cast<char>(c)) &&
        kTokenSymbols.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return std::find(std::begin(kLibraryMethods), std::end(kLibraryMethods),
                   method) == std::end(kLibraryMethods);
}

// True when `sock` is ready for `events` within `limit`.
bool wait_for(int sock, short events, std::chrono::microseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (true) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{sock, events, 0};
    int ready =
        poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The numeric host and port of a socket address, as `name_of` (getpeername
// or getsockname) reports it; empty and 0 when it cannot.
void numeric_address(int sock, decltype(&getpeername) name_of, std::string& ip,
                     int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (name_of(sock, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      getnameinfo(reinterpret_cast<sockaddr*>(&address), size, host,
                  sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    ip.clear();
    port = 0;
    return;
  }
  ip = host;
  port = std::atoi(service);
}

// The connection's socket as the library reads and writes it, buffered like
// the library's own stream and with the same time limits, noting the request
// line as it goes by.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::chrono::microseconds read_limit,
                   std::chrono::microseconds write_limit,
                   ConnectionFacts& facts)
      : sock_(sock),
        read_limit_(read_limit),
        write_limit_(write_limit),
        facts_(facts) {}

  bool is_readable() const override {
    return offset_ < buffer_.size() || wait_for(sock_, POLLIN, read_limit_);
  }
  // Each wait for room in the socket is a wait for the client to read:
  // the write limit is how long it may take none of the answer.
  bool is_writable() const override {
    if (wait_for(sock_, POLLOUT, write_limit_)) return true;
    facts_.delivery = Delivery::kClientIdle;
    return false;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ == buffer_.size()) {
      offset_ = 0;
      buffer_.clear();
      ssize_t received = line_started_ ? receive() : receive_method();
      if (received <= 0) return received;
    }
    size_t size_read = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, size_read);
    offset_ += size_read;
    return static_cast<ssize_t>(size_read);
  }

  // Never blocks in send: a blocking send of a large answer would wait
  // for the client inside the kernel, where only the socket's own time
  // limit, counted over the whole call, ends the wait.
  ssize_t write(const char* ptr, size_t size) override {
    while (true) {
      ssize_t sent = send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0) {
        facts_.bytes_sent += static_cast<uint64_t>(sent);
        return sent;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        facts_.delivery = Delivery::kClientGone;
        return -1;
      }
      if (!is_writable()) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    numeric_address(sock_, getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    numeric_address(sock_, getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  // Appends what the client sends next to the buffer, waiting up to the
  // read time limit: the count received, 0 at its end, -1 on a failure.
  ssize_t receive() {
    if (!wait_for(sock_, POLLIN, read_limit_)) {
      facts_.read_timed_out = true;
      // Part of a request line and then silence: ending the line here
      // lets the library refuse it with an answer, where a failed read
      // would close the connection without one.
      return line_started_ && !line_ended_ ? 0 : -1;
    }
    size_t had = buffer_.size();
    buffer_.resize(kReadBuffer);
    ssize_t received;
    do {
      received = recv(sock_, buffer_.data() + had, kReadBuffer - had, 0);
    } while (received < 0 && errno == EINTR);
    buffer_.resize(had + static_cast<size_t>(std::max<ssize_t>(received, 0)));
    if (received > 0) {
      note_request_line(buffer_.data() + had, static_cast<size_t>(received));
    }
    return received;
  }

  // The first bytes of the connection, gathered until the method has
  // ended; a method the library does not know is put under the stand-in
  // name before the library sees it.
  ssize_t receive_method() {
    size_t method_end;
    while ((method_end = buffer_.find_first_of(" \r\n")) == std::string::npos) {
      if (buffer_.size() == kReadBuffer) {
        return static_cast<ssize_t>(buffer_.size());
      }
      ssize_t received = receive();
      if (received <= 0) {
        return buffer_.empty() ? received
                               : static_cast<ssize_t>(buffer_.size());
      }
    }
    if (buffer_[method_end] == ' ' &&
        is_unknown_method(std::string_view(buffer_).substr(0, method_end))) {
      facts_.unknown_method = buffer_.substr(0, method_end);
      buffer_.replace(0, method_end, kUnknownMethodStandIn);
    }
    return static_cast<ssize_t>(buffer_.size());
  }

  void note_request_line(const char* data, size_t size) {
    if (line_ended_) return;
    line_started_ = true;
    const void* end = std::memchr(data, '\n', size);
    size_t line_part =
        end ? static_cast<size_t>(static_cast<const char*>(end) - data) : size;
    std::string& line = facts_.request_line;
    if (line_length_ <= kMaxLoggedRequestLine) {
      line.append(data,
                  std::min(line_part, kMaxLoggedRequestLine - line_length_));
    }
    line_length_ += line_part;
    if (line_length_ > kMaxLoggedRequestLine && !line.ends_with("...")) {
      line += "...";
    }
    if (end != nullptr) {
      line_ended_ = true;
      if (line.ends_with('\r')) line.pop_back();
    }
  }

  const int sock_;
  const std::chrono::microseconds read_limit_;
  const std::chrono::microseconds write_limit_;
  ConnectionFacts& facts_;
  std::string buffer_;
  size_t offset_ = 0;
  bool line_started_ = false;
  bool line_ended_ = false;
  size_t line_length_ = 0;
};

std::chrono::microseconds limit(time_t seconds, time_t microseconds) {
  return std::chrono::seconds(seconds) +
         std::chrono::microseconds(microseconds);
}

}  // namespace

const ConnectionFacts& current_connection() { return facts_of_this_thread; }

void note_answer_failed() {
  facts_of_this_thread.delivery = Delivery::kAnswerFailed;
}

const std::string& requested_method(const httplib::Request& req) {
  const std::string& unknown = facts_of_this_thread.unknown_method;
  return unknown.empty() ? req.method : unknown;
}

ConsoleServer::ConsoleServer() {
  new_task_queue = new_thread_per_request_queue;
  set_write_timeout(kClientIdleLimit.count(), 0);
}

bool ConsoleServer::process_and_close_socket(socket_t sock) {
  ConnectionFacts& facts = facts_of_this_thread;
  facts = ConnectionFacts();
  bool served = false;
  if (svr_sock_ != INVALID_SOCKET) {  // not stopped meanwhile
    const std::chrono::microseconds write_limit =
        limit(write_timeout_sec_, write_timeout_usec_);
    ConnectionStream stream(sock, limit(read_timeout_sec_, read_timeout_usec_),
                            write_limit, facts);
    int port = 0;
    stream.get_remote_ip_and_port(facts.client_address, port);
    // One request per connection: the answer says "Connection: close".
    bool connection_closed = false;
    served = process_request(stream, true, connection_closed, nullptr);
    // The last bytes written may still wait in the socket for a client
    // that reads slowly. Closing now would leave them to the system, which
    // drops them if the client pauses long enough, and log the answer as
    // served while nobody knows whether it went out.
    auto idle_limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(write_limit);
    Delivery delivery = facts.delivery;
    if (delivery == Delivery::kWhole) {
      delivery = wait_until_sent(sock, idle_limit);
    } else if (delivery == Delivery::kAnswerFailed) {
      // What was produced before the failure still reaches the client
      // before the reset.
      wait_until_sent(sock, idle_limit);
    }
    write_held_log_line(
        request_log_,
        delivery_note(delivery, bytes_acknowledged(sock, facts.bytes_sent),
                      idle_limit));
    if (delivery != Delivery::kWhole) {
      // A reset tells the client plainly that its answer is incomplete,
      // and frees the rest the system still holds for it at once.
      linger abort{1, 0};
      setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  facts = ConnectionFacts();  // the thread may serve another connection
  return served;
}

}  // namespace tessarin
