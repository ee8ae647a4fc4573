// The real console program over real sockets on its fixed port: start-up,
// the search page, failures and stopping.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/shared_console.h"

namespace tessarin::testing {
namespace {

// Every console here listens on this one fixed port, so two of these tests running at once would
// collide, and each test must have stopped its console before the next one starts.
constexpr int kPort = kConsolePort;

// The columns have no declared type, so SQLite keeps 64496 as an integer and 'AS13335' as text,
// and both kinds reach the page. The other values bring a NULL, quotes and markup that the page
// must escape. The doubled quotes are SQL quoting: 'as1''x' is stored as as1'x.
constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location);
  INSERT INTO asn VALUES (64496, 'Example, Inc.', NULL, 'say "hi"');
  INSERT INTO asn VALUES ('AS13335', 'CLOUDFLARENET', 'Content', 'US');
  INSERT INTO asn VALUES ('AS64500', '<b>Bold</b> & Co', 'NSP', 'DE');
  INSERT INTO asn VALUES ('as1''x', 'O''Brien Networks', 'NSP', 'IE');
)sql";

// Polls for up to 300 times 10 ms, about three seconds. On a timeout it returns the empty text, so
// the caller's comparison fails instead of the test hanging.
std::string wait_for_browser(const ConsoleProcess& console) {
  for (int i = 0; i < 300 && console.browser_openings().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return console.browser_openings();
}

// One console over a small directory, shared by the tests of the suite.
class ProgramServing : public SharedConsoleTest {
 protected:
  // Runs once, before the first test of the suite. The callback fills asn.db before the console
  // process starts, so no request can meet a half-written directory.
  static void SetUpTestSuite() {
    start_console([](const std::filesystem::path& dir) {
      run_sql(dir / "asn.db", kDirectory);
    });
  }
};

TEST_F(ProgramServing, PlainVisitShowsNoResults) {
  HttpReply reply = request(kPort, "GET", "/");
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(reply.body.find("<option value=\"ASN\" selected>"),
            std::string::npos);
  EXPECT_NE(reply.body.find("value=\"\""), std::string::npos);
  EXPECT_EQ(reply.body.find("Results"), std::string::npos);
  // The table export is offered only with results, so a plain visit must not mention its path.
  EXPECT_EQ(reply.body.find("/export_csv"), std::string::npos);
  EXPECT_NE(reply.body.find("[READY] Awaiting command input..."),
            std::string::npos);
}

TEST_F(ProgramServing, SearchPageShowsMatchingRows) {
  // The first body decodes to two spaces, 13335 and a tab; the page must show the trimmed 13335
  // and still find AS13335. In the row as1'x the button's argument is escaped twice, a backslash
  // for the script string and then &#39; for the attribute, while the cell gets only the HTML
  // escape and no link.
  struct Case {
    const char* body;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"search_term=++13335%09&search_by=ASN",
       {"<td><a class=\"asn-link\" "
        "href=\"/as/13335\">AS13335</a></td><td>CLOUDFLARENET</td>",
        "onclick=\"openRangesModal(&#39;AS13335&#39;)\"",
        "name=\"search_term\" placeholder=\"Enter search term (ASN, name, "
        "location...)\" value=\"13335\"",
        "<option value=\"ASN\" selected>"},
       {"Example", "No results found."}},
      {"",  // no fields: every row with an ASN, searched by ASN
       {"<td><a class=\"asn-link\" href=\"/as/64496\">64496</a></td>"
        "<td>Example, Inc.</td><td>None</td><td>say &#34;hi&#34;</td>",
        "openRangesModal(&#39;64496&#39;)",
        "<td><a class=\"asn-link\" href=\"/as/13335\">AS13335</a></td>",
        "<td>&lt;b&gt;Bold&lt;/b&gt; &amp; Co</td>",
        "<td>as1&#39;x</td><td>O&#39;Brien Networks</td>",
        "openRangesModal(&#39;as1\\&#39;x&#39;)"},
       {"No results found."}},
      {"search_term=%22%3Cx%3E%27%26&search_by=Name",
       {"value=\"&#34;&lt;x&gt;&#39;&amp;\"", "No results found.",
        "<option value=\"Name\" selected>"},
       {"href=\"/as/13335\""}},
      {"search_term=de&search_by=Location",
       {"<td><a class=\"asn-link\" href=\"/as/64500\">AS64500</a></td>"},
       {"href=\"/as/13335\""}},
      {"search_term=&search_by=name",  // not one of the four fields
       {"No results found.", "name=\"search_by\" value=\"name\""},
       {" selected>", "href=\"/as/13335\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    HttpReply reply = post(kPort, "/", c.body);
    // A fatal check, as the searches for text below mean nothing on an error page.
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The heading shows that a search took place, so it is expected even when no row matches.
    EXPECT_NE(reply.body.find("<h5 style=\"color:#bb9999;\">Results</h5>"),
              std::string::npos);
    for (const char* text : c.present) {
      EXPECT_NE(reply.body.find(text), std::string::npos) << text;
    }
    for (const char* text : c.absent) {
      EXPECT_EQ(reply.body.find(text), std::string::npos) << text;
    }
  }
}

// A term in the query string is ignored, the first of two equal fields wins, and a body of another
// content type counts as having no fields, which lists all rows. URL-encoded bodies, with or
// without a charset, and multipart bodies are both read.
TEST_F(ProgramServing, FormFieldsComeFromTheBodyAlone) {
  struct Case {
    const char* target;
    const char* body;
    const char* content_type;
    // True when the search was narrowed to AS13335, not merely when that row is on the page.
    bool finds_cloudflare;
  } cases[] = {
      {"/?search_term=nothing-matches", "search_term=13335",
       "application/x-www-form-urlencoded", true},
      {"/", "search_term=nothing-matches&search_term=13335",
       "application/x-www-form-urlencoded; charset=UTF-8", false},
      {"/", "search_term=13335", "text/plain", false},  // no fields: all rows
      {"/",
       "--XyZ\r\nContent-Disposition: form-data; name=\"search_term\"\r\n\r\n"
       "CLOUDFLARE\r\n--XyZ\r\nContent-Disposition: form-data; "
       "name=\"search_by\"\r\n\r\nName\r\n--XyZ--\r\n",
       "multipart/form-data; boundary=XyZ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.body);
    HttpReply reply = post(kPort, c.target, c.body, c.content_type);
    ASSERT_EQ(reply.status, 200) << reply.body;
    bool found = reply.body.find(">AS13335</a></td>") != std::string::npos;
    bool everything = reply.body.find(">64496</a></td>") != std::string::npos;
    // An unfiltered page also holds AS13335, so the row for 64496 serves as the sign that nothing
    // was filtered. For the text/plain body both are found and the result is false; for
    // search_term=13335 only the first is found and it is true.
    EXPECT_EQ(found && !everything, c.finds_cloudflare);
  }
}

TEST(ProgramLifecycle, StartsOpensTheBrowserAndStopsOnInterrupt) {
  // Each round has its own directory and process, and the second can start only because the first
  // gave the port back.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    ConsoleProcess console(dir.path());
    ASSERT_TRUE(console.wait_until_listening());
    // The browser opens about a second after start, so this waits for it before sending the
    // signal. The whole text is compared, so anything beyond one address and its newline fails.
    EXPECT_EQ(wait_for_browser(console), "http://127.0.0.1:35001\n");
    EXPECT_EQ(console.stop(signal), 0);
    EXPECT_NE(console.standard_output().find("Tessarin"), std::string::npos);
    EXPECT_NE(console.standard_output().find("Debug mode: on"),
              std::string::npos);
    EXPECT_NE(console.standard_error().find("http://127.0.0.1:35001"),
              std::string::npos);
    EXPECT_NE(console.standard_error().find("CTRL+C"), std::string::npos);
    EXPECT_FALSE(is_listening(kPort));
    // A plain visit needs no directory and creates none.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "asn.db"));
  }
}

TEST(ProgramLifecycle, MissingDirectoryFailsTheSearchAndLeavesAnEmptyFile) {
  TempDir dir;
  ConsoleProcess console(dir.path());
  ASSERT_TRUE(console.wait_until_listening());
  EXPECT_EQ(request(kPort, "GET", "/").status, 200);
  // Checked before the search, so that the file found later must come from the search and not from
  // start-up or the plain visit.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "asn.db"));

  HttpReply failed = post(kPort, "/", "search_term=<x>&search_by=Location");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.header("Content-Type"), "text/html; charset=utf-8");
  // The error page has to name the cause, the failing step and the request line.
  for (const char* text : {"no such table: asn", "home", "prepare statement",
                           "DirectoryError", "POST / HTTP/1.1"}) {
    EXPECT_NE(failed.body.find(text), std::string::npos) << text;
  }
  // Fatal, because file_size throws when the file is missing.
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "asn.db"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "asn.db"), 0u);

  // The server serves on; an invalid field needs no table and fails nothing.
  EXPECT_EQ(post(kPort, "/", "search_by=Country").status, 200);
  EXPECT_EQ(post(kPort, "/", "search_by=ASN").status, 500);
  EXPECT_EQ(request(kPort, "GET", "/").status, 200);
  EXPECT_EQ(console.stop(SIGINT), 0);
  // Read after the process has ended, so that nothing it logs late is missed.
  std::string log = console.standard_error();
  EXPECT_NE(log.find("no such table: asn"), std::string::npos) << log;
  EXPECT_NE(log.find("\"POST / HTTP/1.1\" 500"), std::string::npos) << log;
}

TEST(ProgramLifecycle, BusyPortEndsWithStatusOneAfterOpeningTheBrowser) {
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  // Closes the socket on every way out, including a failed ASSERT, which returns from the test at
  // once. The pointer refers to the local variable, which is declared first and so outlives it.
  std::unique_ptr<int, void (*)(int*)> closer(&holder,
                                              [](int* fd) { close(*fd); });
  int reuse = 1;  // earlier tests leave the port in TIME_WAIT
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0)
      << std::strerror(errno);
  // Binding alone is not enough: on Linux, two sockets that both set SO_REUSEADDR can share a port
  // as long as neither listens.
  ASSERT_EQ(listen(holder, 1), 0);

  TempDir dir;
  // Taken before the process starts, so the measured time cannot come out shorter than the
  // process's life. The 900 ms bound leaves a tenth of a second of slack below the one-second
  // delay.
  auto started = std::chrono::steady_clock::now();
  ConsoleProcess console(dir.path());
  EXPECT_EQ(console.wait_for_exit(10), 1);
  // The process waits for the browser task, one second after start.
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(900));
  EXPECT_EQ(wait_for_browser(console), "http://127.0.0.1:35001\n");
  std::string errors = console.standard_error();
  EXPECT_NE(errors.find("Address already in use"), std::string::npos) << errors;
  EXPECT_NE(errors.find("in use by another program"), std::string::npos)
      << errors;
  // A console that failed to get the port must not announce that it is serving.
  EXPECT_EQ(errors.find("Running on"), std::string::npos) << errors;
}

}  // namespace
}  // namespace tessarin::testing
