// The AS page's endpoints over real HTTP: the JSON document and the links'
// CSV byte for byte for a small directory, one with Internet exchanges and
// directories without links or routes, the answers to paths and forms that name
// no AS, and a client that leaves in the middle of a large answer stopping the
// work.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/as_directory.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/links_fixture.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr char kMiddleJson[] =
    R"({
  "asn": 64500,
  "row": {"asn": "AS64500", "name": "Middle \"Net\"", "type": "NSP", "location": "DE"},
  "counts": {"providers": 3, "customers": 3, "peer_networks": 2, "customer_cone": 6},
  "providers": [
    {"asn": 64501, "customer_cone": 9, "source": "bgp", "row": {"asn": 64501, "name": "Upper One, Inc.", "type": "NSP", "location": "US"}},
    {"asn": 64502, "customer_cone": 7, "source": "mlp", "row": {"asn": "as64502", "name": "Upper Two", "type": null, "location": "FR"}},
    {"asn": 64503, "customer_cone": 7, "source": null, "row": {"asn": "64503", "name": "\u00dcnter Drei", "type": "Content", "location": "AT"}}
  ],
  "customers": [
    {"asn": 64510, "customer_cone": 3, "source": "bgp", "row": {"asn": 64510, "name": "Lower Ten", "type": "Access", "location": 2.5}},
    {"asn": 64511, "customer_cone": 2, "source": "bgp", "row": null},
    {"asn": 64512, "customer_cone": 1, "source": "bgp", "row": {"asn": "AS64512", "name": "", "type": "", "location": ""}}
  ],
  "peer_networks": [
    {"asn": 64520, "customer_cone": 1, "source": "bgp", "row": {"asn": 64520, "name": "Side Twenty", "type": "NSP", "location": "JP"}},
    {"asn": 64521, "customer_cone": 1, "source": "bgp,mlp", "row": null}
  ],
  "routes": [
    {"prefix": "10.0.0.0/8", "peers": 50, "rpki": "invalid-origin"},
    {"prefix": "10.1.0.0/16", "peers": 40, "rpki": "invalid-origin"},
    {"prefix": "192.0.2.0/24", "peers": 100, "rpki": "valid"},
    {"prefix": "::/0", "peers": 20, "rpki": "not-found"},
    {"prefix": "2001:db8::/32", "peers": 300, "rpki": "not-found"},
    {"prefix": "2001:db8:1::/48", "peers": 12, "rpki": "not-found"}
  ],
  "exchanges": null,
  "sources": [
    {"source": "ris-v4", "date": "2026-12-16", "date_is": "data"},
    {"source": "relationships", "date": "2026-12-01", "date_is": "data"},
    {"source": "ripe", "date": "2026-12-17", "date_is": "fetched"}
  ]
}
)";

// An AS in no table, in a directory with every part.
constexpr char kUnknownJson[] =
    R"({
  "asn": 4294967295,
  "row": null,
  "counts": {"providers": 0, "customers": 0, "peer_networks": 0, "customer_cone": 1},
  "providers": [],
  "customers": [],
  "peer_networks": [],
  "routes": [],
  "exchanges": null,
  "sources": [
    {"source": "ris-v4", "date": "2026-12-16", "date_is": "data"},
    {"source": "relationships", "date": "2026-12-01", "date_is": "data"},
    {"source": "ripe", "date": "2026-12-17", "date_is": "fetched"}
  ]
}
)";

// The same AS where the directory holds its row alone.
constexpr char kRowAloneJson[] =
    R"({
  "asn": 64500,
  "row": {"asn": "AS64500", "name": "Middle \"Net\"", "type": "NSP", "location": "DE"},
  "counts": null,
  "providers": null,
  "customers": null,
  "peer_networks": null,
  "routes": null,
  "exchanges": null,
  "sources": []
}
)";

// Its ports at Internet exchanges, where the directory holds them beside
// its row and the sources' dates.
constexpr char kExchangesJson[] =
    R"({
  "asn": 64500,
  "row": {"asn": "AS64500", "name": "Middle \"Net\"", "type": "NSP", "location": "DE", "exchanges": 4},
  "counts": null,
  "providers": null,
  "customers": null,
  "peer_networks": null,
  "routes": null,
  "exchanges": [
    {"id": 7, "name": "alps-IX", "city": "Z\u00fcrich", "country": "CH", "ports": [{"address": "198.51.100.7", "lan": 70, "speed": 400000, "route_server": true, "operational": true}]},
    {"id": 4, "name": "Bay-IX", "city": "Oakland", "country": "US", "ports": [{"address": "203.0.113.9", "lan": 40, "speed": 10000, "route_server": true, "operational": true}, {"address": "203.0.113.10", "lan": 40, "speed": 10000, "route_server": false, "operational": true}, {"address": "2001:db8:4::10", "lan": 40, "speed": 10000, "route_server": false, "operational": true}, {"address": "203.0.113.77", "lan": 41, "speed": 0, "route_server": false, "operational": false}]},
    {"id": 5, "name": "Bay-IX", "city": "", "country": "", "ports": [{"address": "2001:db8:5::1", "lan": 50, "speed": 2500, "route_server": false, "operational": true}]},
    {"id": 3, "name": "Example-IX", "city": "Frankfurt", "country": "DE", "ports": [{"address": "192.0.2.7", "lan": 30, "speed": 100000, "route_server": true, "operational": true}]}
  ],
  "sources": [
    {"source": "ris-v4", "date": "2026-12-16", "date_is": "data"},
    {"source": "relationships", "date": "2026-12-01", "date_is": "data"},
    {"source": "ripe", "date": "2026-12-17", "date_is": "fetched"},
    {"source": "peeringdb-netixlan", "date": "2026-12-17", "date_is": "fetched"}
  ]
}
)";

// An AS without a port, in the same directory.
constexpr char kNoPortJson[] =
    R"({
  "asn": 64520,
  "row": {"asn": 64520, "name": "Side Twenty", "type": "NSP", "location": "JP", "exchanges": 0},
  "counts": null,
  "providers": null,
  "customers": null,
  "peer_networks": null,
  "routes": null,
  "exchanges": [],
  "sources": [
    {"source": "ris-v4", "date": "2026-12-16", "date_is": "data"},
    {"source": "relationships", "date": "2026-12-01", "date_is": "data"},
    {"source": "ripe", "date": "2026-12-17", "date_is": "fetched"},
    {"source": "peeringdb-netixlan", "date": "2026-12-17", "date_is": "fetched"}
  ]
}
)";

// The order is that of the JSON lists, but the cells differ in form: a NULL type becomes an empty
// cell, a name with a comma is quoted, and Ü is written as UTF-8 where the JSON escapes it. The
// asn cell repeats the row's own spelling; a neighbour without a row, such as 64511, gets "AS" and
// its number with the rest empty. 64512 looks the same here although it has a row, so only the
// JSON tells the two apart.
constexpr char kMiddleCsv[] =
    "relation,asn,name,type,location\r\n"
    "provider,64501,\"Upper One, Inc.\",NSP,US\r\n"
    "provider,as64502,Upper Two,,FR\r\n"
    "provider,64503,Ünter Drei,Content,AT\r\n"
    "customer,64510,Lower Ten,Access,2.5\r\n"
    "customer,AS64511,,,\r\n"
    "customer,AS64512,,,\r\n"
    "peer_network,64520,Side Twenty,NSP,JP\r\n"
    "peer_network,AS64521,,,\r\n";

// Expected both for an AS without links and for a directory that holds no links at all: the export
// still succeeds and sends its header.
constexpr char kHeaderOnlyCsv[] = "relation,asn,name,type,location\r\n";
// The header follows the columns of the `asn` table, so the column added along with the exchanges
// shows up here even though no link follows.
constexpr char kExchangesHeaderCsv[] =
    "relation,asn,name,type,location,exchanges\r\n";

// Each case gets a directory and a console of its own, then asks for the same AS three ways: as
// JSON, as CSV and as a page. The first two cases share their expected texts, which holds the
// answers to the same bytes whether or not the indexes exist.
TEST(AsAnswers, JsonAndCsvByteForByte) {
  // Default flags throughout; they leave the exchanges out, which is why kMiddleJson has null
  // there.
  constexpr AsDirectoryShape kEvery{};
  // Six flags are listed and the last, for the exchanges, keeps its default. With no links, routes
  // or exchanges the document says null for each, while the sources become an empty list.
  constexpr AsDirectoryShape kRowAlone{false, false, false,
                                       false, false, false};
  // Sources, one index and the exchanges are on. Links and routes stay off, so the document must
  // manage the exchanges without either of them.
  constexpr AsDirectoryShape kExchanges{false, false, false, true,
                                        true,  false, true};
  struct Case {
    const char* shape_name;
    AsDirectoryShape shape;
    const char* asn;  // as the path and the form name it
    const char* json;
    const char* csv;
    // The name is built from the parsed number, not from the text sent: "64500" and "AS64500" both
    // give AS64500, and "as4294967295" gives capital letters.
    const char* file_name;
  } cases[] = {
      {"every part", kEvery, "AS64500", kMiddleJson, kMiddleCsv,
       "AS64500_links.csv"},
      {"every part, no indexes",
       {true, true, true, true, false, false},
       "64500",
       kMiddleJson,
       kMiddleCsv,
       "AS64500_links.csv"},
      {"every part, an AS in no table", kEvery, "as4294967295", kUnknownJson,
       kHeaderOnlyCsv, "AS4294967295_links.csv"},
      {"the asn table alone", kRowAlone, "64500", kRowAloneJson, kHeaderOnlyCsv,
       "AS64500_links.csv"},
      {"exchanges", kExchanges, "64500", kExchangesJson, kExchangesHeaderCsv,
       "AS64500_links.csv"},
      {"exchanges, an AS without a port", kExchanges, "64520", kNoPortJson,
       kExchangesHeaderCsv, "AS64520_links.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shape_name) + ", " + c.asn);
    // Declared before the console so that it is destroyed after it: the database file has to
    // outlive the server that reads it.
    TempDir dir;
    const fs::path file = dir.path() / "asn.db";
    write_as_directory(file, c.shape);
    Settings settings;
    settings.db_file = file.string();
    InProcessConsole console(settings);

    HttpReply json =
        request(console.port(), "GET", std::string("/as_json/") + c.asn);
    // A failed request ends the test here, with the body as the message, since comparing an error
    // text with the whole document would only bury the cause.
    ASSERT_EQ(json.status, 200) << json.body;
    EXPECT_TRUE(json.chunked);
    EXPECT_EQ(json.header("Content-Type"), "application/json");
    EXPECT_EQ(json.body, c.json);
    // The comparison above would also pass if the expected text were itself malformed, so the body
    // is checked as JSON on its own.
    EXPECT_TRUE(nlohmann::json::accept(json.body)) << json.body;

    HttpReply csv =
        post(console.port(), "/export_links_csv", std::string("asn=") + c.asn);
    ASSERT_EQ(csv.status, 200) << csv.body;
    EXPECT_TRUE(csv.chunked);
    EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(csv.header("Content-Disposition"),
              std::string("attachment;filename=") + c.file_name);
    EXPECT_EQ(csv.body, c.csv);

    // The page shows the exchanges exactly where the document holds them.
    HttpReply page =
        request(console.port(), "GET", std::string("/as/") + c.asn);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(
        page.body.find("<section class=\"as-section\" id=\"exchanges\">") !=
            std::string::npos,
        c.shape.exchanges);
  }
}

// One console over the small default directory serves every test of this suite, because gtest
// calls SetUpTestSuite once, before the first of them. The tests may only read: a change made by
// one would be seen by those that run after it.
class AsRequests : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console(
        [](const fs::path& dir) { write_as_directory(dir / "asn.db"); });
  }
};

// The two numbers guard different ends of the range: 4294967296 is one past the largest 32-bit
// value, and 99999999999999999999 does not fit in 64 bits either, so a parser that wrapped around
// would take it for some other AS. %20 is decoded before the ASN is read, and the space then makes
// the name invalid; unlike the export's form, a path is not trimmed.
TEST_F(AsRequests, PathsThatNameNoAsAreNotFound) {
  struct Case {
    const char* path_asn;  // as sent
    const char* quoted;    // as the plain answer quotes it
  } cases[] = {
      {"abc", "abc"},
      {"4294967296", "4294967296"},
      {"-1", "-1"},
      {"AS", "AS"},
      {"AS-1", "AS-1"},
      {"13335x", "13335x"},
      {"%2013335", " 13335"},
      {"AS%2013335", "AS 13335"},
      {"99999999999999999999", "99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path_asn);
    HttpReply page = request(port(), "GET", std::string("/as/") + c.path_asn);
    EXPECT_EQ(page.status, 404);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    // None of the quoted texts holds a character that HTML has to escape, so they can be searched
    // for in the page as they are.
    EXPECT_NE(page.body.find(c.quoted), std::string::npos) << page.body;

    HttpReply json =
        request(port(), "GET", std::string("/as_json/") + c.path_asn);
    EXPECT_EQ(json.status, 404);
    EXPECT_EQ(json.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(json.body, std::string("No AS is named \"") + c.quoted +
                             "\": an ASN is a number from 0 to 4294967295, "
                             "written as 13335, AS13335 or as13335.\n");
  }
  // No segment at all is no such endpoint.
  EXPECT_EQ(request(port(), "GET", "/as/").status, 404);
  EXPECT_EQ(request(port(), "GET", "/as_json/").status, 404);
}

// An AS needs no row to have a page: 0 and 4294967295, the ends of the range, have none and still
// answer 200. The three spellings of 64500 must all find the row stored as "AS64500", and 64501
// one stored as a number.
TEST_F(AsRequests, EveryAsGetsItsPage) {
  struct Case {
    const char* path;
    // Null where the AS has no row, which skips the search. "Middle" stops short of the name's
    // quotes, since HTML may write those in escaped form.
    const char* shown;  // a text of its row the page must show
  } cases[] = {
      {"/as/64500", "Middle"},   {"/as/AS64500", "Middle"},
      {"/as/as64500", "Middle"}, {"/as/64501", "Upper One"},
      {"/as/0", nullptr},        {"/as/4294967295", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpReply page = request(port(), "GET", c.path);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    if (c.shown != nullptr) {
      EXPECT_NE(page.body.find(c.shown), std::string::npos) << page.body;
    }
  }
}

// A form without the field and a form with an empty one are told apart: the first is said to have
// no field asn, the second to have a field that names no AS. The decoded line feed of AS%0A1 is
// quoted as \x0a, which keeps the answer on a single line.
TEST_F(AsRequests, ALinksExportWithoutAnAsIsRefused) {
  // The common end of every expected message, so the cases spell out only the part that differs.
  constexpr char kRule[] =
      "an ASN is a number from 0 to 4294967295, written as 13335, AS13335 or "
      "as13335.\n";
  struct Case {
    const char* form;
    std::string expected;
  } cases[] = {
      {"", std::string("The form has no field asn: it names the AS whose "
                       "links to export; ") +
               kRule},
      {"search_term=64500",
       std::string("The form has no field asn: it names the AS whose links "
                   "to export; ") +
           kRule},
      {"asn=", std::string("The field asn, \"\", names no AS: ") + kRule},
      {"asn=abc", std::string("The field asn, \"abc\", names no AS: ") + kRule},
      {"asn=4294967296",
       std::string("The field asn, \"4294967296\", names no AS: ") + kRule},
      {"asn=AS%0A1",
       std::string("The field asn, \"AS\\x0a1\", names no AS: ") + kRule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    HttpReply reply = post(port(), "/export_links_csv", c.form);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    // With this header a browser would save the error text as if it were the export.
    EXPECT_FALSE(reply.header("Content-Disposition").has_value());
    EXPECT_EQ(reply.body, c.expected);
  }
  // White space around a good ASN is no fault, as in the search form.
  HttpReply padded = post(port(), "/export_links_csv", "asn=+AS64500%09");
  // In a form body the plus is a space and %09 a tab, so the value has white space at both ends
  // and still exports the links of 64500.
  EXPECT_EQ(padded.status, 200);
  EXPECT_EQ(padded.body, kMiddleCsv);
}

// Past every limit of the page, the document and the CSV still hold every
// neighbour, route and port.
TEST(AsAnswers, EveryEntryPastThePageLimits) {
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  write_large_as_directory(file);
  Settings settings;
  settings.db_file = file.string();
  InProcessConsole console(settings);

  const HttpReply json = request(console.port(), "GET", "/as_json/64500");
  ASSERT_EQ(json.status, 200);
  // Parsing throws on malformed text, which fails the test before any count is compared.
  const nlohmann::json facts = nlohmann::json::parse(json.body);
  struct Case {
    const char* member;
    // These must match what write_large_as_directory writes, down to the single provider.
    size_t entries;
  } cases[] = {
      {"providers", 1}, {"customers", 1003}, {"peer_networks", 1001},
      {"routes", 1002}, {"exchanges", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(facts.at(c.member).size(), c.entries);
  }
  // On a constant document the [] operator does not check that a member exists; `at` in the loop
  // above does and throws. The customers run from 70000, 1003 of them, so the last is 70000 + 1003
  // - 1 = 71002.
  EXPECT_EQ(facts["customers"].back()["asn"], 71002);
  // The indexes rely on the exchanges being ordered by name: A-IX with 1002 ports, then B-IX with
  // two and C-IX with one.
  EXPECT_EQ(facts["exchanges"][0]["ports"].size(), 1002u);
  EXPECT_EQ(facts["exchanges"][1]["ports"].size(), 2u);
  EXPECT_EQ(facts["exchanges"][2]["ports"].size(), 1u);

  const HttpReply csv = post(console.port(), "/export_links_csv", "asn=64500");
  ASSERT_EQ(csv.status, 200);
  // Every record, the header included, ends in CRLF, so counting the pairs counts the records. The
  // `asn` table is empty here, so no name could bring in a line break of its own.
  size_t records = 0;
  for (size_t at = csv.body.find("\r\n"); at != std::string::npos;
       at = csv.body.find("\r\n", at + 2)) {
    ++records;
  }
  EXPECT_EQ(records, 1u + 1 + 1003 + 1001);  // the header, then every link
}

// `request` with the server asked to close the connection once it has
// answered, so that reading to the end of the stream reads the whole answer.
std::string with_connection_close(std::string request) {
  // The new header goes right behind the request line, where it suits a GET and a POST alike and
  // leaves the body and its length as they were. The request must contain a CRLF: without one the
  // search gives npos, and the sum wraps around to position 1.
  return request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
}

// For each endpoint the test first reads the whole answer and times it, then sends the same
// request again, leaves after 256 KiB and times how long the server goes on. The limit is thus
// relative, half of the whole time measured on the same machine, and does not depend on how fast
// that machine is.
TEST(AsAnswers, AClientThatGoesAwayStopsTheWork) {
  // 300,000 peer networks with rows and 300,000 routes: some 40 MB of JSON
  // and 25 MB of CSV, far more than the answer runs ahead and the sockets
  // hold, so that only a writer that stops can end early.
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  // The recursive query yields 100000 to 399999, the same 300,000 ASNs that the links below name,
  // so that every peer network has a row to write.
  run_sql(file,
          "CREATE TABLE asn (asn, name, type, location);"
          "WITH RECURSIVE n(i) AS (SELECT 100000 UNION ALL SELECT i + 1 FROM "
          "n WHERE i < 399999) INSERT INTO asn SELECT i, 'Peer network ' || "
          "i || ' with a name of some length, Inc.', 'NSP', 'DE' FROM n;");
  std::vector<LinkLine> lines;
  for (int64_t i = 100000; i < 400000; ++i) {
    lines.push_back({kMiddleAs, i, true});
  }
  write_links(file, lines);
  write_routes(file, host_routes(300000, kMiddleAs, 1, 50), {true, true, true});
  Settings settings;
  settings.db_file = file.string();
  InProcessConsole console(settings);

  struct Case {
    const char* request_line;
    std::string request;
  } cases[] = {
      {"GET /as_json/64500 HTTP/1.1",
       "GET /as_json/64500 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"POST /export_links_csv HTTP/1.1",
       post_request(console.port(), "/export_links_csv", "asn=64500")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request_line);
    // The whole answer read, for the time its production takes here.
    const auto whole_start = steady_clock::now();
    // With SIZE_MAX as its limit the read ends only when the server closes the connection, hence
    // the added header.
    const size_t whole = read_some_then_close(
        console.port(), with_connection_close(c.request), SIZE_MAX);
    const auto whole_time = steady_clock::now() - whole_start;
    // Makes sure that 256 KiB is a small part of the answer; with a short one the writer could
    // finish before it noticed that the client had gone.
    ASSERT_GT(whole, 20u * 1000 * 1000) << "the whole answer is too small";

    const size_t threads_before = thread_count();
    // The search starts from this offset so that lines logged for earlier requests cannot match.
    const size_t logged_before = console.log().size();
    const size_t taken =
        read_some_then_close(console.port(), c.request, 256 * 1024);
    const auto closed = steady_clock::now();
    ASSERT_GE(taken, 256u * 1024) << "the answer ended early";
    // The status is still 200, as it was sent before the client left. The text stops at "after "
    // because what follows varies from run to run.
    const std::string cut_off = std::string("\"") + c.request_line +
                                "\" 200 - answer cut off: the "
                                "client closed the connection after ";
    // The work is over when its read transaction is; the request's thread
    // lingers a little longer, for the heap's trim after every answer.
    const auto deadline = closed + std::chrono::seconds(10);
    // Both conditions must hold: the log line shows that the server noticed, and the lock that its
    // read transaction has ended, since an exclusive lock cannot be had while a reader is active.
    while (steady_clock::now() < deadline &&
           (console.log().find(cut_off, logged_before) == std::string::npos ||
            !exclusive_lock_free(file))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taken before the wait for the threads, so that the heap's trim does not count as work. The
    // loop above polls every 2 ms to keep this figure fine enough; the next one is not timed and
    // can sleep longer.
    const auto stop_time = steady_clock::now() - closed;
    while (steady_clock::now() < deadline && thread_count() > threads_before) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Both loops also end silently at their common deadline of ten seconds, so each condition is
    // checked again here to tell which one was not met.
    EXPECT_NE(console.log().find(cut_off, logged_before), std::string::npos)
        << console.log().substr(logged_before);
    EXPECT_TRUE(exclusive_lock_free(file)) << "a read transaction was left";
    // At most, not equal: a thread counted before the request may have ended in the meantime.
    EXPECT_LE(thread_count(), threads_before) << "a thread was left running";
    // A writer that went on to the end would hold its read transaction
    // for about as long as the whole answer took.
    EXPECT_LT(stop_time, whole_time / 2)
        << "stopped after " << std::chrono::duration<double>(stop_time).count()
        << " s; the whole answer took "
        << std::chrono::duration<double>(whole_time).count() << " s";
  }
}

}  // namespace
}  // namespace tessarin::testing
