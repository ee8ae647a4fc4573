/*
 * Speaks HTTP/1.1 to a loopback server over blocking sockets and turns the bytes that come back
 * into an HttpReply. The exchange functions connect, set a read timeout, write the request, read
 * until the server closes and hand everything to parse(), which splits the head from the body and
 * decodes the framing. They differ in when they write, pause or stop reading, and in whether they
 * offer the small receive buffer. Socket failures do not throw: a refused connection gives an
 * empty reply, and a broken head or framing leaves `complete` false.
 */
#include "tests/http_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace tessarin::testing {
namespace {

// Closes the descriptor on every way out of a function. It accepts -1, so the result of
// connect_local() can be wrapped first and tested afterwards.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int value) : fd(value) {}
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

// A connection to 127.0.0.1:`port`, or -1. A `receive_buffer` set before
// connecting also bounds the window the client offers.
int connect_local(int port, int receive_buffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer,
               sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Small enough that a client that stops reading soon stops the server's
// writes, as a browser's full pipe to its renderer does.
constexpr int kSmallReceiveBuffer = 64 * 1024;

// Waits at most 30 s for each read.
void set_receive_timeout(int fd) {
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Loops because send() may take only part of the data. A failed send ends the loop without a
// report; the caller notices it only through the answer it then reads.
void send_all(int fd, std::string_view data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has already closed would raise
    // SIGPIPE and end the whole test process.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

// Appends what arrives on `fd` to `raw` until the peer closes, a read
// fails or times out, or `raw` holds at least `enough` bytes.
void read_until_closed(int fd, std::string& raw,
                       size_t enough = std::string::npos) {
  char buffer[65536];
  // The size is tested only between reads, so `raw` can end up longer than `enough` by almost a
  // full buffer. The default, npos, is never reached and means no limit.
  while (raw.size() < enough) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
}

// Decodes a chunked body; false when the framing is broken or unfinished.
bool dechunk(std::string_view data, std::string& body) {
  while (true) {
    size_t line_end = data.find("\r\n");
    if (line_end == std::string_view::npos) return false;
    // strtoul stops at the first character that is no hex digit, so a chunk extension is ignored:
    // "1a;x=y" gives 26.
    size_t size = std::strtoul(std::string(data.substr(0, line_end)).c_str(),
                               nullptr, 16);
    data.remove_prefix(line_end + 2);
    // The zero-size chunk has to be followed directly by the blank line; trailer fields there make
    // the result false.
    if (size == 0) return data.substr(0, 2) == "\r\n";
    // The length test comes first because substr() throws when its start lies past the end. For
    // "5\r\nhello\r\n0\r\n\r\n", the size is 5, "hello" is appended and 7 bytes are dropped, which
    // leaves the zero chunk.
    if (data.size() < size + 2 || data.substr(size, 2) != "\r\n") return false;
    body.append(data.substr(0, size));
    data.remove_prefix(size + 2);
  }
}

// An answer without a complete head, or with another protocol version, comes back with only `raw`
// filled: status 0 and `complete` false.
HttpReply parse(std::string raw) {
  HttpReply reply;
  reply.raw = std::move(raw);
  // The views below all point into reply.raw, so it must not be changed while parsing goes on.
  std::string_view data = reply.raw;
  size_t head_end = data.find("\r\n\r\n");
  if (head_end == std::string_view::npos || !data.starts_with("HTTP/1.1 ")) {
    return reply;
  }
  std::string_view head = data.substr(0, head_end);
  std::string_view rest = data.substr(head_end + 4);
  size_t line_end = head.find("\r\n");
  // "HTTP/1.1 " is 9 characters long, so the status code is at offsets 9 to 11.
  reply.status = std::atoi(std::string(head.substr(9, 3)).c_str());
  head = line_end == std::string_view::npos ? std::string_view()
                                            : head.substr(line_end + 2);
  while (!head.empty()) {
    size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    size_t colon = line.find(':');
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    reply.headers.emplace_back(line.substr(0, colon), value);
    // The last header line has no line end of its own, since `head` stops before the blank line;
    // an `end` of npos therefore finishes the loop.
    head = end == std::string_view::npos ? std::string_view()
                                         : head.substr(end + 2);
  }
  // Chunked coding is looked at first, so a Content-Length sent beside it plays no part in
  // `complete`.
  auto encoding = reply.header("Transfer-Encoding");
  if (encoding && strcasecmp(encoding->c_str(), "chunked") == 0) {
    reply.chunked = true;
    reply.complete = dechunk(rest, reply.body);
  } else {
    reply.body = rest;
    auto length = reply.header("Content-Length");
    // Without a Content-Length the body runs until the connection closes, so whatever arrived
    // counts as complete.
    reply.complete =
        !length || std::strtoull(length->c_str(), nullptr, 10) == rest.size();
  }
  return reply;
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Comparing the sizes first keeps a name from matching a longer header that merely starts with
    // it.
    if (key.size() == name.size() &&
        strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

HttpReply send_raw(int port, std::string_view request) {
  return send_in_pieces(port, {request}, std::chrono::milliseconds(0));
}

HttpReply send_in_pieces(int port,
                         std::initializer_list<std::string_view> pieces,
                         std::chrono::milliseconds pause) {
  FileDescriptor socket_fd(connect_local(port));
  if (socket_fd.fd < 0) return HttpReply();
  set_receive_timeout(socket_fd.fd);
  int no_delay = 1;
  // Turns off Nagle's algorithm, which could hold back a small piece and join it with the next,
  // undoing the split the test asks for.
  setsockopt(socket_fd.fd, IPPROTO_TCP, TCP_NODELAY, &no_delay,
             sizeof no_delay);
  bool first = true;
  for (std::string_view piece : pieces) {
    if (!first) std::this_thread::sleep_for(pause);
    first = false;
    send_all(socket_fd.fd, piece);
  }
  std::string raw;
  read_until_closed(socket_fd.fd, raw);
  return parse(std::move(raw));
}

HttpReply read_with_pause(int port, std::string_view request,
                          size_t before_pause,
                          std::chrono::milliseconds pause) {
  FileDescriptor socket_fd(connect_local(port, kSmallReceiveBuffer));
  if (socket_fd.fd < 0) return HttpReply();
  set_receive_timeout(socket_fd.fd);
  send_all(socket_fd.fd, request);
  std::string raw;
  // May already take more than `before_pause` bytes; the second call appends to the same string,
  // so nothing is lost or read twice.
  read_until_closed(socket_fd.fd, raw, before_pause);
  std::this_thread::sleep_for(pause);
  read_until_closed(socket_fd.fd, raw);
  return parse(std::move(raw));
}

IdleReader::IdleReader(int port, std::string_view request)
    : fd_(connect_local(port, kSmallReceiveBuffer)) {
  // After a failed connection fd_ stays -1, and read_rest() then returns an empty string.
  if (fd_ < 0) return;
  set_receive_timeout(fd_);
  send_all(fd_, request);
}

IdleReader::~IdleReader() {
  if (fd_ >= 0) close(fd_);
}

std::string IdleReader::read_rest() {
  std::string raw;
  if (fd_ >= 0) read_until_closed(fd_, raw);
  return raw;
}

// Each line in `extra_headers` must end with its own "\r\n", because the last "\r\n" added here is
// the blank line that closes the head.
HttpReply request(int port, std::string_view method, std::string_view target,
                  std::string_view extra_headers) {
  std::string text = std::string(method) + " " + std::string(target) +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\n" + std::string(extra_headers) + "\r\n";
  HttpReply reply = send_raw(port, text);
  // A HEAD answer may announce the Content-Length of a body it does not carry, which parse() would
  // count as incomplete; here it is complete when a status was read and no body followed.
  if (method == "HEAD")
    reply.complete = reply.status != 0 && reply.body.empty();
  return reply;
}

std::string post_request(int port, std::string_view target,
                         std::string_view body, std::string_view content_type) {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
         std::to_string(port) + "\r\nContent-Type: " +
         std::string(content_type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

HttpReply post(int port, std::string_view target, std::string_view body,
               std::string_view content_type) {
  return send_raw(port, post_request(port, target, body, content_type));
}

HttpReply post_search(int port, std::string_view target,
                      std::string_view search_term,
                      std::string_view search_by) {
  return post(port, target,
              "search_term=" + std::string(search_term) +
                  "&search_by=" + std::string(search_by));
}

// Counts whole reads, so the result can exceed `bytes`; it is 0 when the connection fails.
size_t read_some_then_close(int port, std::string_view request, size_t bytes) {
  FileDescriptor socket_fd(connect_local(port));
  size_t taken = 0;
  if (socket_fd.fd < 0) return taken;
  set_receive_timeout(socket_fd.fd);
  send_all(socket_fd.fd, request);
  char buffer[65536];
  while (taken < bytes) {
    const ssize_t got = recv(socket_fd.fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    taken += static_cast<size_t>(got);
  }
  return taken;
}

// The probe is a real connection, closed at once without a request, so the server sees it too.
bool is_listening(int port) {
  FileDescriptor socket_fd(connect_local(port));
  return socket_fd.fd >= 0;
}

}  // namespace tessarin::testing
