// The console's HTTP layer over real sockets: the answers the server gives
// by itself (methods, paths, foreign hosts, requests it cannot read) and its
// request log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/console_process.h"
#include "tests/in_process_console.h"
#include "tests/http_exchange.h"

namespace tessarin::testing {
namespace {

// One console over an empty folder, shared by the tests of the suite; none
// of them reaches a search.
class HttpAnswers : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() { start_console(nullptr); }
};

TEST_F(HttpAnswers, ServerAnswersByMethodAndPath) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* allow;  // expected Allow header, or null for none
    bool has_body;
  } cases[] = {
      {"GET", "/", 200, nullptr, true},
      {"GET", "/?search_term=AS13335&search_by=ASN", 200, nullptr, true},
      {"HEAD", "/", 200, nullptr, false},
      {"OPTIONS", "/", 200, "GET, HEAD, OPTIONS, POST", false},
      {"PUT", "/", 405, "GET, HEAD, OPTIONS, POST", true},
      {"DELETE", "/", 405, "GET, HEAD, OPTIONS, POST", true},
      {"PATCH", "/", 405, "GET, HEAD, OPTIONS, POST", true},
      {"TRACE", "/", 405, "GET, HEAD, OPTIONS, POST", true},
      // Methods the HTTP library itself does not know; method names are
      // case-sensitive.
      {"BREW", "/", 405, "GET, HEAD, OPTIONS, POST", true},
      {"PROPFIND", "/export_csv", 405, "OPTIONS, POST", true},
      {"get", "/", 405, "GET, HEAD, OPTIONS, POST", true},
      {"BREW", "/missing", 404, nullptr, true},
      {"GET", "/missing", 404, nullptr, true},
      {"POST", "/missing", 404, nullptr, true},
      {"OPTIONS", "/missing", 404, nullptr, true},
      {"GET", "//", 404, nullptr, true},
      {"GET", "/%2F", 404, nullptr, true},
      {"GET", "/index.html", 404, nullptr, true},
  };
  HttpReply page = request(port(), "GET", "/");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    HttpReply reply = request(port(), c.method, c.target);
    ASSERT_TRUE(reply.complete) << reply.raw;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("Allow").value_or("(none)"),
              c.allow ? c.allow : "(none)");
    EXPECT_EQ(reply.header("Connection"), "close");
    EXPECT_TRUE(reply.header("Date").has_value());
    EXPECT_TRUE(reply.header("Server").has_value());
    EXPECT_EQ(!reply.body.empty(), c.has_body);
    if (c.has_body) {
      EXPECT_EQ(reply.header("Content-Length"),
                std::to_string(reply.body.size()));
    }
    if (c.status == 200 && std::string(c.method) != "OPTIONS") {
      // The query string changes nothing, and HEAD announces GET's length.
      EXPECT_EQ(reply.header("Content-Length"), page.header("Content-Length"));
      if (c.has_body) {
        EXPECT_EQ(reply.body, page.body);
      }
    }
  }
}

// The method decides the answer even when it arrives in several pieces,
// and the log names the method the client sent.
TEST_F(HttpAnswers, UnknownMethodInPiecesIsRefusedAsNotAllowed) {
  HttpReply reply = send_in_pieces(
      port(), {"PROP", "FIND /export_csv HTTP/1.1\r\nHost: localhost\r\n\r\n"},
      std::chrono::milliseconds(100));
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.header("Allow"), "OPTIONS, POST");
  std::string log;
  for (int i = 0; i < 100; ++i) {
    log = console().log();
    if (log.find("PROPFIND /export_csv") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(log.find("] \"PROPFIND /export_csv HTTP/1.1\" 405\n"),
            std::string::npos)
      << log;
}

TEST_F(HttpAnswers, RefusesForeignHostNames) {
  struct Case {
    const char* host_header;
    int status;
  } cases[] = {
      {"Host: 127.0.0.1:35001\r\n", 200},
      {"Host: localhost:35001\r\n", 200},
      {"Host: console.localhost\r\n", 200},
      {"Host: [::1]:35001\r\n", 200},
      {"", 200},  // HTTP/1.0 without a Host
      {"Host: attacker.example:35001\r\n", 403},
      {"Host: localhost.attacker.example\r\n", 403},
      {"Host: 127.0.0.1.nip.io:35001\r\n", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_header);
    HttpReply reply = send_raw(
        port(), std::string("GET / HTTP/1.0\r\n") + c.host_header + "\r\n");
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 403) {
      EXPECT_NE(reply.body.find("Forbidden"), std::string::npos);
    }
  }
  // Refused before any handler: a search with a foreign Host runs nothing.
  HttpReply search = send_raw(
      port(),
      "POST / HTTP/1.1\r\nHost: attacker.example\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(search.status, 403);
}

TEST_F(HttpAnswers, UnreadableRequestGetsBadRequestAndServerGoesOn) {
  const char* form =
      "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\n";
  for (std::string raw : {
           std::string("GARBAGE\r\n\r\n"),
           std::string("GET / HTTP/9.9\r\n\r\n"),
           std::string("GET /\r\n\r\n"),
           // A body whose end is unknown is not served as an empty one.
           form + std::string("Content-Length: abc\r\n\r\nsearch_term=AS1"),
           form + std::string("Content-Length: -15\r\n\r\nsearch_term=AS1"),
           form + std::string("Content-Length: 15\r\nContent-Length: 3\r\n"
                              "\r\nsearch_term=AS1"),
       }) {
    SCOPED_TRACE(raw);
    HttpReply reply = send_raw(port(), raw);
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.body.find("Bad Request"), std::string::npos);
  }
  EXPECT_EQ(request(port(), "GET", "/").status, 200);
}

TEST_F(HttpAnswers, LongAndOddPathsAreAnsweredNotFatal) {
  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/" + std::string(8000, 'a'), 404},
      {"/" + std::string(8000, '%'), 404},
      {"/" + std::string(9000, 'a'), 414},  // the HTTP library's limit
      {"/%0A%0D%00", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 20));
    EXPECT_EQ(request(port(), "GET", c.target).status, c.status);
  }
  EXPECT_EQ(request(port(), "GET", "/").status, 200);
}

// Every answer is logged with the client's address and the request line as
// sent, also when the request could not be read: the library answers those
// before it has noted the client, and a half-sent request line would
// otherwise end without an answer at the read time limit (5 s).
TEST_F(HttpAnswers, LogsOneLinePerRequestWithClientAndRequestLine) {
  const std::string long_target = std::string("/log-check-").append(9000, 'a');
  struct Case {
    std::string raw;
    int status;
    std::string logged;
  } cases[] = {
      {"GET /log-check?x=1 HTTP/1.1\r\nHost: localhost\r\n\r\n", 404,
       "GET /log-check?x=1 HTTP/1.1"},
      {"LOG-CHECK GARBAGE\r\n\r\n", 400, "LOG-CHECK GARBAGE"},
      {"GET " + long_target + " HTTP/1.1\r\n\r\n", 414,
       std::string("GET ") + long_target.substr(0, 1020) + "..."},
      {"GET /log-check-stalled", 408, "GET /log-check-stalled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 40));
    HttpReply reply = send_raw(port(), c.raw);
    EXPECT_EQ(reply.status, c.status);
    const std::string ending =
        "] \"" + c.logged + "\" " + std::to_string(c.status) + "\n";
    std::string log;
    for (int i = 0; i < 100; ++i) {
      log = console().log();
      if (log.find(ending) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t found = log.find(ending);
    ASSERT_NE(found, std::string::npos) << log.substr(log.size() - 400);
    size_t line_start = log.rfind('\n', found) + 1;
    EXPECT_EQ(log.compare(line_start, 15, "127.0.0.1 - - ["), 0)
        << log.substr(line_start, found - line_start);
  }
  EXPECT_EQ(request(port(), "GET", "/").status, 200);
}

}  // namespace
}  // namespace tessarin::testing
