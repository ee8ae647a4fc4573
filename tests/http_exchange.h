// A raw HTTP/1.1 client for tests: sends exactly the bytes given and reads
// the answer until the server closes the connection.
#ifndef TESSARIN_TESTS_HTTP_EXCHANGE_H_
#define TESSARIN_TESTS_HTTP_EXCHANGE_H_

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarin::testing {

struct HttpReply {
  bool complete = false;  // a status line, headers and a framed body arrived
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // de-chunked when chunked
  bool chunked = false;
  std::string raw;  // every byte received

  // First value of header `name` (case-insensitive), if present.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends `request` to 127.0.0.1:`port` and returns what came back; the
// connection must be closed by the server (every answer here closes it).
HttpReply send_raw(int port, std::string_view request);

// The same, sent as separate writes with `pause` between them, as a slow or
// fragmenting client would.
HttpReply send_in_pieces(int port,
                         std::initializer_list<std::string_view> pieces,
                         std::chrono::milliseconds pause);

// Sends `request` and reads the answer as a browser busy laying out a page
// does: `before_pause` bytes, then nothing for `pause`, then the rest until
// the server closes. The receive buffer is kept small, so that the server,
// not the kernel, has to hold the rest of the answer meanwhile.
HttpReply read_with_pause(int port, std::string_view request,
                          size_t before_pause, std::chrono::milliseconds pause);

// A connection that sends a request and then reads nothing until asked to,
// with the same small receive buffer; closed on destruction.
class IdleReader {
 public:
  IdleReader(int port, std::string_view request);
  ~IdleReader();
  IdleReader(const IdleReader&) = delete;
  IdleReader& operator=(const IdleReader&) = delete;
  // Every byte that arrives until the server closes or resets the
  // connection (or nothing arrives for 30 s).
  std::string read_rest();

 private:
  int fd_;
};

// The text of a POST of `body` to `target`, as post() sends it.
std::string post_request(
    int port, std::string_view target, std::string_view body,
    std::string_view content_type = "application/x-www-form-urlencoded");

// A GET (or other body-less method) for `target` with a local Host header.
HttpReply request(int port, std::string_view method, std::string_view target,
                  std::string_view extra_headers = "");

// A POST of `body` with the given content type.
HttpReply post(
    int port, std::string_view target, std::string_view body,
    std::string_view content_type = "application/x-www-form-urlencoded");

// The console's search form posted to `target` ("/" or "/export_csv"), with
// the two fields as given (sent unencoded).
HttpReply post_search(int port, std::string_view target,
                      std::string_view search_term, std::string_view search_by);

// Sends `request`, takes at least `bytes` of the answer (or what comes
// before the server closes) and closes the connection with the rest unread,
// as a browser does when its download is cancelled. Returns how many bytes
// it took.
size_t read_some_then_close(int port, std::string_view request, size_t bytes);

// True once something accepts TCP connections on 127.0.0.1:`port`.
bool is_listening(int port);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_HTTP_EXCHANGE_H_
