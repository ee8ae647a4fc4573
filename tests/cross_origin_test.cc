// Requests that a page of another origin makes the browser send, through
// the real server: what is served, the 403 page and the log line that names
// the origin.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/prefix_service.h"

namespace tessarin::testing {
namespace {

// Settings that ask the test prefix service on `port`.
std::function<void(Settings&)> asking(int port) {
  return [port](Settings& settings) {
    settings.prefix_service = {"https", "127.0.0.1", port,
                               PrefixTestService::ca_file()};
  };
}

// The real server on a free port, with a directory of one row and the test
// prefix service for the ranges requests that are served.
class CrossOriginRequests : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    service_ = new PrefixTestService();
    service_->answer_prefixes({"192.0.2.0/24"});
    start_console(
        [](const std::filesystem::path& dir) {
          run_sql(dir / "asn.db",
                  "CREATE TABLE asn (asn, name, type, location);"
                  "INSERT INTO asn VALUES (64496, 'Example', 'NSP', 'DE');");
        },
        asking(service_->port()));
  }
  static void TearDownTestSuite() {
    InProcessConsoleTest::TearDownTestSuite();
    delete service_;
  }
  static PrefixTestService* service_;

  // The log from byte `from` on, once that holds `ending`, the end of the
  // per-request line of an answer (written once the answer has gone out).
  static std::string log_with(size_t from, const std::string& ending) {
    std::string log;
    for (int i = 0; i < 200; ++i) {
      log = console().log().substr(from);
      if (log.find(ending) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return log;
  }
};
PrefixTestService* CrossOriginRequests::service_ = nullptr;

// Replaces "{port}" with the console's port and "{other}" with another.
std::string with_ports(std::string text, int port) {
  for (auto [mark, number] :
       {std::pair{"{port}", port},
        std::pair{"{other}", port == 65535 ? 1 : port + 1}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, std::string_view(mark).size(), std::to_string(number));
    }
  }
  return text;
}

TEST_F(CrossOriginRequests, RefusesWhatOtherOriginsAskAndLogsTheOrigin) {
  constexpr char kForm[] = "search_term=&search_by=Name";
  struct Case {
    const char* method;
    const char* target;
    const char* host;  // the Host header's name, before ":{port}"
    const char* origin;
    const char* site;
    const char* mode;
    const char* dest;
    int status;
    const char* logged;  // what the refusal's log line names
  } cases[] = {
      // The page's own requests, and clients that are no browser.
      {"POST", "/export_csv", "127.0.0.1", "http://127.0.0.1:{port}",
       "same-origin", "navigate", "document", 200, nullptr},
      {"POST", "/", "localhost", "http://localhost:{port}", "same-origin",
       "navigate", "document", 200, nullptr},
      {"GET", "/ranges_json/AS64496", "127.0.0.1", nullptr, "same-origin",
       "cors", "empty", 200, nullptr},
      {"GET", "/", "127.0.0.1", nullptr, "none", "navigate", "document", 200,
       nullptr},
      {"POST", "/export_csv", "127.0.0.1", nullptr, nullptr, nullptr, nullptr,
       200, nullptr},
      // A link from another site still opens the console.
      {"GET", "/", "127.0.0.1", nullptr, "cross-site", "navigate", "document",
       200, nullptr},
      {"HEAD", "/", "localhost", nullptr, "cross-site", "navigate", "document",
       200, nullptr},
      // Forms, fetches and embeddings of another site's page.
      {"POST", "/export_csv", "127.0.0.1", "https://evil.example", "cross-site",
       "navigate", "document", 403, "Origin: https://evil.example"},
      {"POST", "/", "127.0.0.1", "https://evil.example", "cross-site",
       "navigate", "document", 403, "Origin: https://evil.example"},
      {"POST", "/export_ranges_csv", "127.0.0.1", "https://evil.example",
       "cross-site", "navigate", "document", 403,
       "Origin: https://evil.example"},
      {"GET", "/ranges_json/AS1", "127.0.0.1", nullptr, "cross-site", "no-cors",
       "script", 403, "Sec-Fetch-Site: cross-site"},
      {"GET", "/", "127.0.0.1", nullptr, "cross-site", "navigate", "iframe",
       403, "Sec-Fetch-Site: cross-site"},
      // The AS page and its answers, under the same rules.
      {"GET", "/as_json/64496", "127.0.0.1", nullptr, "same-origin", "cors",
       "empty", 200, nullptr},
      {"GET", "/as/AS64496", "localhost", nullptr, "cross-site", "navigate",
       "document", 200, nullptr},
      {"GET", "/as/64496", "127.0.0.1", nullptr, "cross-site", "navigate",
       "iframe", 403, "Sec-Fetch-Site: cross-site"},
      {"GET", "/as_json/64496", "127.0.0.1", nullptr, "cross-site", "cors",
       "empty", 403, "Sec-Fetch-Site: cross-site"},
      {"POST", "/export_links_csv", "127.0.0.1", "https://evil.example",
       "cross-site", "navigate", "document", 403,
       "Origin: https://evil.example"},
      {"POST", "/export_links_csv", "127.0.0.1", "https://evil.example",
       nullptr, nullptr, nullptr, 403, "Origin: https://evil.example"},
      {"POST", "/export_csv", "localhost", "http://other.localhost:{port}",
       "same-site", "navigate", "document", 403,
       "Origin: http://other.localhost:{port}"},
      {"POST", "/export_csv", "127.0.0.1", "null", "cross-site", "navigate",
       "document", 403, "Origin: null"},
      {"OPTIONS", "/export_csv", "127.0.0.1", "https://evil.example",
       "cross-site", "cors", "empty", 403, "Origin: https://evil.example"},
      // Before any other answer of the server's own: 404, 405, TRACE.
      {"GET", "/missing", "127.0.0.1", nullptr, "cross-site", "no-cors",
       "image", 403, "Sec-Fetch-Site: cross-site"},
      {"PUT", "/", "127.0.0.1", "https://evil.example", "cross-site", "cors",
       "empty", 403, "Origin: https://evil.example"},
      {"TRACE", "/", "127.0.0.1", "https://evil.example", "cross-site", "cors",
       "empty", 403, "Origin: https://evil.example"},
      // A browser that sends an Origin and no Fetch Metadata.
      {"POST", "/export_csv", "127.0.0.1", "http://127.0.0.1:{port}", nullptr,
       nullptr, nullptr, 200, nullptr},
      {"POST", "/export_csv", "localhost", "http://localhost:{port}", nullptr,
       nullptr, nullptr, 200, nullptr},
      {"POST", "/export_csv", "127.0.0.1", "https://evil.example", nullptr,
       nullptr, nullptr, 403, "Origin: https://evil.example"},
      {"POST", "/export_csv", "127.0.0.1", "http://127.0.0.1:{other}", nullptr,
       nullptr, nullptr, 403, "Origin: http://127.0.0.1:{other}"},
      {"POST", "/export_csv", "localhost", "http://localhost:{other}", nullptr,
       nullptr, nullptr, 403, "Origin: http://localhost:{other}"},
      {"POST", "/export_csv", "127.0.0.1", "null", nullptr, nullptr, nullptr,
       403, "Origin: null"},
      // What it logs cannot break the log's lines.
      {"POST", "/", "127.0.0.1", "https://evil.example\x1b[2K", "cross-site",
       "navigate", "document", 403, "Origin: https://evil.example\\x1b[2K"},
  };
  for (const Case& c : cases) {
    const std::string origin = c.origin ? with_ports(c.origin, port()) : "";
    SCOPED_TRACE(std::string(c.method) + " " + c.target +
                 " Origin=" + (c.origin ? origin : "(none)") +
                 " Site=" + (c.site ? c.site : "(none)") +
                 " Mode=" + (c.mode ? c.mode : "(none)") +
                 " Dest=" + (c.dest ? c.dest : "(none)"));
    std::string headers =
        "Host: " + std::string(c.host) + ":" + std::to_string(port()) + "\r\n";
    if (c.origin) headers += "Origin: " + origin + "\r\n";
    if (c.site) headers += std::string("Sec-Fetch-Site: ") + c.site + "\r\n";
    if (c.mode) headers += std::string("Sec-Fetch-Mode: ") + c.mode + "\r\n";
    if (c.dest) headers += std::string("Sec-Fetch-Dest: ") + c.dest + "\r\n";
    const bool posts = std::string_view(c.method) == "POST";
    if (posts) {
      headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    if (std::string_view(c.method) == "OPTIONS") {
      headers += "Access-Control-Request-Method: POST\r\n";
    }
    const std::string body = posts ? kForm : "";
    headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string line =
        std::string(c.method) + " " + c.target + " HTTP/1.1";
    const size_t logged_before = console().log().size();
    HttpReply reply = send_raw(port(), line + "\r\n" + headers + "\r\n" + body);
    ASSERT_TRUE(reply.complete || std::string_view(c.method) == "HEAD")
        << reply.raw;
    EXPECT_EQ(reply.status, c.status);

    // What this request added to the log, up to its answer's own line.
    const std::string log = log_with(
        logged_before, "] \"" + line + "\" " + std::to_string(c.status) + "\n");
    const std::string refusal = "Refused a request from another origin";
    size_t refusals = 0;
    for (size_t at = 0; (at = log.find(refusal, at)) != std::string::npos;
         ++at) {
      ++refusals;
    }
    if (c.status != 403) {
      EXPECT_EQ(refusals, 0u) << log;
      EXPECT_EQ(reply.body.find("its own page"), std::string::npos);
      continue;
    }
    EXPECT_NE(reply.body.find("<h1>Forbidden</h1>"), std::string::npos)
        << reply.body;
    EXPECT_NE(reply.body.find(
                  "This console answers requests from its own page only."),
              std::string::npos)
        << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
    // One line names the origin, before the answer's own line.
    EXPECT_EQ(refusals, 1u) << log;
    EXPECT_TRUE(log.starts_with(refusal + " (" + with_ports(c.logged, port()) +
                                "): \"" + line + "\"\n"))
        << log;
  }
}

}  // namespace
}  // namespace tessarin::testing
