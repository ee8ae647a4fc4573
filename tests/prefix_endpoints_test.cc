// The prefix endpoints and the CSV exports, pointed at the local test
// prefix service.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/console_process.h"
#include "tests/in_process_console.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/prefix_service.h"

namespace tessarin::testing {
namespace {

// Settings that ask the test prefix service on `port`.
std::function<void(Settings&)> asking(int port) {
  // The port is captured by value, so the returned function stays usable after this call ends.
  // Evaluating ca_file() inside it makes the test authority on first use, even in a test that
  // starts no service.
  return [port](Settings& settings) {
    settings.prefix_service = {"https", "127.0.0.1", port,
                               PrefixTestService::ca_file()};
  };
}

// Reads CSV text back with Python's csv module, an independent reader.
std::vector<std::vector<std::string>> read_csv(const std::filesystem::path& dir,
                                               const std::string& text) {
  // Each call overwrites the same file, so only the latest text is kept in the folder.
  auto file = dir / "read-back.csv";
  {
    // The inner block closes the file before Python opens it; bytes still in the stdio buffer
    // would otherwise be missing from what it reads.
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"),
                                              std::fclose);
    std::fwrite(text.data(), 1, text.size(), out.get());
  }
  // An empty newline argument keeps line breaks inside quoted fields as they were written, and
  // JSON carries them back through the pipe without confusing them with row ends.
  std::string command =
      "python3 -c 'import csv, json, sys; print(json.dumps(list(csv.reader("
      "open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))))' " +
      file.string();
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"),
                                             pclose);
  std::string json;
  char buffer[4096];
  // The buffer is not null-terminated, so the byte count decides what is appended; a count of 0
  // ends the loop.
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
    json.append(buffer, n);
  }
  // If the command prints nothing, parse throws, so a broken reader fails the test instead of
  // passing as an empty table.
  return nlohmann::json::parse(json)
      .get<std::vector<std::vector<std::string>>>();
}

// One service is shared by the whole suite. Its answers are reset before each test, but its
// recorded targets keep growing, so tests compare against an earlier count or look only at the
// last entry.
class PrefixEndpoints : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    // The service has to exist first, because its port is chosen at run time and goes into the
    // console's settings.
    service_ = new PrefixTestService();
    start_console(fill_directory, asking(service_->port()));
  }
  static void TearDownTestSuite() {
    // The base class teardown runs while the service still exists; deleting the service then stops
    // its server and joins its thread.
    InProcessConsoleTest::TearDownTestSuite();
    delete service_;
  }
  static void fill_directory(const std::filesystem::path& dir) {
    // The columns have no declared type, so SQLite keeps each value as inserted: 64496 stays an
    // integer, 1.5 a real and 'AS13335' text. The export is thus tested on mixed types and NULL.
    run_sql(dir / "asn.db", R"sql(
      CREATE TABLE asn (asn, name, type, location, since, note);
      INSERT INTO asn VALUES (64496, 'Example, Inc.', NULL, 'say "hi"', 1.5, NULL);
      INSERT INTO asn VALUES ('AS13335', 'CLOUDFLARENET', 'Content', 'US', 2010, 'x');
      INSERT INTO asn VALUES ('AS64500', 'Two
Lines', 'NSP', ' DE ', 1e16, 'R\u00e9seau');
    )sql");
    run_sql(dir / "asn.db",
            "UPDATE asn SET note = 'R\xc3\xa9seau, \xe6\x97\xa5\xe6\x9c\xac' "
            "WHERE asn = 'AS64500';");
  }
  void SetUp() override {
    service_->answer_prefixes({"192.0.2.0/24", "2001:db8::/32"});
  }
  // Static because the suite setup is static and GoogleTest builds a new fixture object for every
  // test.
  static PrefixTestService* service_;
};
PrefixTestService* PrefixEndpoints::service_ = nullptr;

TEST_F(PrefixEndpoints, DocumentAndFragmentAreByteExact) {
  HttpReply json = request(port(), "GET", "/ranges_json/AS64496");
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.header("Content-Type"), "application/json");
  EXPECT_EQ(json.header("Content-Length"), "84");
  EXPECT_EQ(json.body,
            "{\n  \"asn\": \"AS64496\",\n  \"prefixes\": [\n    "
            "\"192.0.2.0/24\",\n    \"2001:db8::/32\"\n  ]\n}\n");

  HttpReply html = request(port(), "GET", "/ranges/AS64496");
  EXPECT_EQ(html.status, 200);
  EXPECT_EQ(html.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(html.body,
            "<h1>Prefixes for AS64496</h1><ul><li>192.0.2.0/24</li>"
            "<li>2001:db8::/32</li></ul><a href='/'>Back</a>");
  EXPECT_EQ(html.header("Content-Length"), std::to_string(html.body.size()));

  service_->answer_prefixes({});
  EXPECT_EQ(request(port(), "GET", "/ranges_json/AS64496").body,
            "{\n  \"asn\": \"AS64496\",\n  \"prefixes\": []\n}\n");
  EXPECT_EQ(request(port(), "GET", "/ranges/AS64496").body,
            "<h1>Prefixes for AS64496</h1><ul></ul><a href='/'>Back</a>");

  // Repeated prefixes are listed as often as the service sends them, with no merging.
  service_->answer_prefixes({"198.51.100.0/24", "198.51.100.0/24"});
  EXPECT_EQ(request(port(), "GET", "/ranges/AS1").body,
            "<h1>Prefixes for AS1</h1><ul><li>198.51.100.0/24</li>"
            "<li>198.51.100.0/24</li></ul><a href='/'>Back</a>");
}

TEST_F(PrefixEndpoints, PathSegmentGoesToTheServiceUnchanged) {
  // The segment is percent-decoded for the document and encoded again for the query. The four
  // bytes F0 9F 98 80 become one character, which JSON writes as a surrogate pair. A bare 64496
  // gains no AS prefix here, unlike in the CSV export.
  struct Case {
    const char* path;
    const char* asn_member;  // as written in the document
    const char* resource;    // as sent to the service
  } cases[] = {
      {"/ranges_json/64496", "64496", "64496"},
      {"/ranges_json/as64496", "as64496", "as64496"},
      {"/ranges_json/AS%201", "AS 1", "AS%201"},
      {"/ranges_json/AS%C3%A9", "AS\\u00e9", "AS%C3%A9"},
      {"/ranges_json/%F0%9F%98%80", "\\ud83d\\ude00", "%F0%9F%98%80"},
      {"/ranges_json/a%22b%5C%0A", "a\\\"b\\\\\\n", "a%22b%5C%0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    size_t asked = service_->targets().size();
    HttpReply reply = request(port(), "GET", c.path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(std::string("\"asn\": \"") + c.asn_member + "\""),
              std::string::npos)
        << reply.body;
    auto targets = service_->targets();
    // Exactly one new target proves that back() belongs to this request and not to an earlier
    // case.
    ASSERT_EQ(targets.size(), asked + 1);
    EXPECT_EQ(targets.back(),
              std::string("/data/announced-prefixes/data.json?resource=") +
                  c.resource);
  }
  HttpReply markup = request(port(), "GET", "/ranges/AS%3Cb%3E");
  EXPECT_NE(markup.body.find("<h1>Prefixes for AS&lt;b&gt;</h1>"),
            std::string::npos);

  // An encoded slash, an empty segment, a trailing slash and a different letter case must all miss
  // the routes.
  size_t asked = service_->targets().size();
  for (const char* path : {"/ranges_json/AS%2F1", "/ranges_json/", "/ranges/",
                           "/ranges/AS1/", "/Ranges/AS1"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(request(port(), "GET", path).status, 404);
  }
  EXPECT_EQ(request(port(), "POST", "/ranges_json/AS1").status, 405);
  EXPECT_EQ(service_->targets().size(), asked);  // no lookup for any of them
}

TEST_F(PrefixEndpoints, RangesExportIsAChunkedAttachment) {
  // The field is decoded, trimmed and given AS if it lacks it in either case: "+64496%09" becomes
  // AS64496. The first of two asn fields wins. U+3000 counts as space, so that case ends up empty
  // and gets no prefix. The header carries é as the single byte E9, while the query carries its
  // UTF-8 form.
  struct Case {
    const char* asn_field;  // form body
    const char* disposition;
    const char* resource;
  } cases[] = {
      {"asn=+64496%09", "attachment;filename=AS64496_prefixes.csv", "AS64496"},
      {"asn=as64496", "attachment;filename=as64496_prefixes.csv", "as64496"},
      {"asn=aS1&asn=AS2", "attachment;filename=aS1_prefixes.csv", "aS1"},
      {"", "attachment;filename=_prefixes.csv", ""},
      {"asn=%E3%80%80", "attachment;filename=_prefixes.csv", ""},
      {"asn=AS%C3%A9", "attachment;filename=AS\xe9_prefixes.csv", "AS%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asn_field);
    HttpReply reply = post(port(), "/export_ranges_csv", c.asn_field);
    ASSERT_TRUE(reply.complete) << reply.raw;
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.chunked);
    EXPECT_FALSE(reply.header("Content-Length").has_value());
    EXPECT_EQ(reply.header("Content-Type"), "text/csv; charset=utf-8");
    // Searching the raw reply with both line ends pins the whole header line, so extra text after
    // the file name would fail.
    EXPECT_NE(reply.raw.find(std::string("\r\nContent-Disposition: ") +
                             c.disposition + "\r\n"),
              std::string::npos);
    EXPECT_EQ(service_->targets().back(),
              std::string("/data/announced-prefixes/data.json?resource=") +
                  c.resource);
  }
  HttpReply reply = post(port(), "/export_ranges_csv", "asn=64496");
  EXPECT_EQ(reply.body,
            "ASN,Prefix\r\nAS64496,192.0.2.0/24\r\nAS64496,2001:db8::/32\r\n");
}

// Line breaks would end the header early, and %C4%80 is U+0100, one past the largest value a
// single byte can hold. Each must give a 500 that names the route and the header.
TEST_F(PrefixEndpoints, RangesExportRefusesAnAsnNoHeaderCanCarry) {
  for (const char* field :
       {"asn=AS1%0AX", "asn=AS1%0D%0ASet-Cookie:+x=1", "asn=AS%C4%80"}) {
    SCOPED_TRACE(field);
    size_t asked = service_->targets().size();
    HttpReply reply = post(port(), "/export_ranges_csv", field);
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("export_ranges_csv"), std::string::npos);
    EXPECT_NE(reply.body.find("Content-Disposition"), std::string::npos);
    EXPECT_FALSE(reply.header("Set-Cookie").has_value());
    EXPECT_FALSE(reply.header("Content-Disposition").has_value());
    EXPECT_EQ(service_->targets().size(), asked + 1);  // looked up first
  }
}

TEST_F(PrefixEndpoints, TableExportReadsBackAsTheDirectoryRows) {
  HttpReply all = post(port(), "/export_csv", "");
  EXPECT_EQ(all.status, 200);
  EXPECT_TRUE(all.chunked);
  EXPECT_FALSE(all.header("Content-Length").has_value());
  EXPECT_NE(all.raw.find("\r\nContent-Disposition: "
                         "attachment;filename=asn_results.csv\r\n"),
            std::string::npos);
  // NULL becomes an empty field, so the row ends in a comma; a comma forces quotes, and inner
  // quotes are doubled. The heading names four columns although rows carry all six.
  EXPECT_TRUE(all.body.starts_with(
      "ASN,Name,Type,Location\r\n"
      "64496,\"Example, Inc.\",,\"say \"\"hi\"\"\",1.5,\r\n"));
  std::vector<std::vector<std::string>> expected = {
      {"ASN", "Name", "Type", "Location"},
      {"64496", "Example, Inc.", "", "say \"hi\"", "1.5", ""},
      {"AS13335", "CLOUDFLARENET", "Content", "US", "2010", "x"},
      {"AS64500", "Two\nLines", "NSP", " DE ", "1e+16",
       "R\u00e9seau, \u65e5\u672c"},
  };
  EXPECT_EQ(read_csv(dir(), all.body), expected);

  // A present but empty search_term yields only the heading, whereas the form without any fields
  // above exports every row. The last case shows the term being trimmed and matching part of a
  // name regardless of case.
  struct Case {
    const char* form;
    const char* body;
  } cases[] = {
      {"search_term=nothing-here", "ASN,Name,Type,Location\r\n"},
      {"search_term=&search_by=", "ASN,Name,Type,Location\r\n"},
      {"search_term=+cloudflare+&search_by=Name",
       "ASN,Name,Type,Location\r\nAS13335,CLOUDFLARENET,Content,US,2010,x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    HttpReply reply = post(port(), "/export_csv", c.form);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.body);
  }
  EXPECT_EQ(request(port(), "GET", "/export_csv").header("Allow"),
            "OPTIONS, POST");
  HttpReply options = request(port(), "OPTIONS", "/export_ranges_csv");
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.body, "");
}

TEST(PrefixEndpointFailures, UnreachableServiceGivesEmptyAnswersAndOneLineEach) {
  // This test needs a console of its own, since the suite's console points at a working service.
  Settings settings;
  asking(closed_port())(settings);
  InProcessConsole console(settings);
  const int port = console.port();
  HttpReply json = request(port, "GET", "/ranges_json/AS64496");
  EXPECT_EQ(json.status, 200);
  EXPECT_EQ(json.body, "{\n  \"asn\": \"AS64496\",\n  \"prefixes\": []\n}\n");
  // This is the 22-byte opening, 17 bytes for the empty prefixes line and 2 for the closing brace.
  EXPECT_EQ(json.body.size(), 41u);
  HttpReply csv = post(port, "/export_ranges_csv", "asn=64496");
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.body, "ASN,Prefix\r\n");
  HttpReply html = request(port, "GET", "/ranges/AS%0A1");
  EXPECT_EQ(html.status, 200);

  std::string out = console.output();
  auto first = out.find("Error fetching prefixes for AS64496: ");
  ASSERT_NE(first, std::string::npos) << out;
  // Searching from first + 1 finds a second report: the JSON and CSV requests each log one, both
  // under AS64496 although the form sent 64496.
  EXPECT_NE(out.find("Error fetching prefixes for AS64496: ", first + 1),
            std::string::npos)
      << out;
  // A line break in the ASN cannot split the report into two lines.
  EXPECT_NE(out.find("Error fetching prefixes for AS\\x0a1: "),
            std::string::npos)
      << out;
  size_t lines = std::count(out.begin(), out.end(), '\n');
  EXPECT_EQ(lines, 3u) << out;  // three reports, nothing else
}

}  // namespace
}  // namespace tessarin::testing
