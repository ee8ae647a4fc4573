// The address search through the HTTP layer: the page's lines and rows, the
// export's exact bytes, the notices (refused terms, a directory without
// routes) and the four directory fields answering exactly as before the
// fifth was added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// The rows carry what the two outputs must treat differently: angle brackets and quotes for HTML
// escaping, a comma and quotes for CSV quoting, a NULL type that the page shows as None and the
// CSV as an empty field, and ASNs with an upper-case prefix, a lower-case one and none. AS64504
// has a route below but no row here.
constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location, routes_v4, routes_v6);
  INSERT INTO asn VALUES
    ('AS64501', 'Narrow Net', 'Access', 'FR', 1, 0),
    ('as64503', 'Shared <One>', 'NSP', 'JP', 1, 0),
    (64510, 'Block Holder, Inc.', 'NSP', 'US', 1, 0),
    ('AS64512', 'Upper "Quarter"', NULL, '', 1, 0);
)sql";

const std::vector<RouteLine> kRoutes = {
    {64501, "10.0.1.0/24", 200},      {64503, "10.0.3.0/24", 120},
    {64504, "10.0.3.0/24", 15},       {64510, "198.51.100.0/22", 250},
    {64512, "198.51.101.128/25", 10}, {64513, "198.51.101.0/25", 3},
};

// The part of a page from the results heading to the end of the export form.
std::string results_section(const std::string& page) {
  const size_t start = page.find("    <hr style=");
  // Searching from the heading onwards skips a form that stands above the results. The 7 added
  // below is the length of the closing tag, so the section ends with it, as the text built by
  // section() does.
  const size_t end = page.find("</form>", start);
  // With either marker missing the whole page is returned, so a failed comparison prints what the
  // server really sent.
  if (start == std::string::npos || end == std::string::npos) return page;
  return page.substr(start, end + 7 - start);
}

// A results row whose ASN cell, `asn`, is an ASN as text ("AS64501",
// "64510"): a link to its page.
std::string row(const std::string& asn, const std::string& cells,
                const std::string& literal) {
  // Drops the prefix for the link while the visible text keeps the stored form: "as64503" links to
  // 64503. The argument must contain a digit; without one the search gives npos and substr throws.
  const std::string number = asn.substr(asn.find_first_of("0123456789"));
  // The cells and the literal are inserted as they are, so callers pass them already escaped. The
  // literal stands inside an attribute, hence the entities for its quotes.
  return "          <tr><td><a class=\"asn-link\" href=\"/as/" + number +
         "\">" + asn + "</a></td>" + cells +
         "<td><button class=\"btn btn-primary btn-sm\" "
         "onclick=\"openRangesModal(" +
         literal + ")\">Ranges</button></td></tr>\n";
}

// Builds the whole expected section, so the tests compare exact bytes, blanks included. The term
// goes into the hidden input unescaped: a term with HTML characters would need escaping by the
// caller. The two hidden inputs are what lets the export button repeat the same search.
std::string section(const std::string& lines, const std::string& rows,
                    const std::string& term, const std::string& field) {
  // Without rows the table holds one cell across its five columns. With rows an extra newline
  // follows, and as row() already ends in one, the page is expected to have a blank line there.
  return "    <hr style=\"border-color: rgba(153,0,0,0.3)\">\n"
         "    <h5 style=\"color:#bb9999;\">Results</h5>\n" +
         lines +
         "    <div class=\"table-responsive\">\n"
         "      <table class=\"table table-borderless\">\n"
         "        <thead>\n"
         "          <tr><th>ASN</th><th>Name</th><th>Type</th>"
         "<th>Location</th><th></th></tr>\n"
         "        </thead>\n"
         "        <tbody>\n" +
         (rows.empty() ? "          <tr><td colspan=\"5\" "
                         "class=\"text-center\">No results found.</td></tr>\n"
                       : rows + "\n") +
         "        </tbody>\n"
         "      </table>\n"
         "    </div>\n"
         "    <form method=\"POST\" action=\"/export_csv\" class=\"mt-3\">\n"
         "      <input type=\"hidden\" name=\"search_term\" value=\"" +
         term +
         "\">\n"
         "      <input type=\"hidden\" name=\"search_by\" value=\"" +
         field +
         "\">\n"
         "      <button type=\"submit\" class=\"btn btn-primary\">Export "
         "Table CSV</button>\n"
         "    </form>";
}

std::string selector(const std::string& selected) {
  std::string options;
  for (const char* field : {"ASN", "Name", "Type", "Location", "IP"}) {
    // Compares the text with the selected name, so a name outside the list would mark no option at
    // all.
    options += "          <option value=\"" + std::string(field) + "\"" +
               (selected == field ? " selected" : "") + ">" + field +
               "</option>\n";
  }
  return "<select class=\"form-select\" name=\"search_by\">\n" + options +
         "        </select>";
}

class AddressSearchHttp : public InProcessConsoleTest {
 protected:
  // One console serves the suite, and the requests below only search it, so the tests can run in
  // whatever order. No VRPs are written, which is why the rpki column stays empty in the export.
  static void SetUpTestSuite() {
    start_console([](const fs::path& dir) {
      install(dir, [](const fs::path& file) {
        run_sql(file, kDirectory);
        write_routes(file, kRoutes);
      });
    });
  }
};

TEST_F(AddressSearchHttp, PageShowsALinePerTermAndTheOriginsRows) {
  // Mixes a space, a comma with a space, and a bare comma as separators. The terms are also out of
  // ASN order, so the test can tell the order of the lines (as typed) from the order of the rows
  // (by ASN): the last term's AS64501 heads the table.
  const std::string term = "10.0.3.9 192.0.2.1, 198.51.101.0/24,10.0.1.1";
  HttpReply page = post_search(port(), "/", term, "IP");
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string lines =
      "    <ul class=\"address-lines\" id=\"address-lines\">\n"
      "      <li>10.0.3.9: 10.0.3.0/24, origins "
      "<a class=\"asn-link\" href=\"/as/64503\">AS64503</a> (seen by 120 "
      "peers), "
      "<a class=\"asn-link\" href=\"/as/64504\">AS64504</a> (seen by 15 "
      "peers)</li>\n"
      "      <li>192.0.2.1: no visible route covers it</li>\n"
      "      <li>198.51.101.0/24: covered by 198.51.100.0/22, origin "
      "<a class=\"asn-link\" href=\"/as/64510\">AS64510</a>, "
      "seen by 250 peers; 1 more specific route: 198.51.101.128/25, origin "
      "<a class=\"asn-link\" href=\"/as/64512\">AS64512</a>, seen by 10 "
      "peers</li>\n"
      "      <li>10.0.1.1: 10.0.1.0/24, origin "
      "<a class=\"asn-link\" href=\"/as/64501\">AS64501</a>, seen by 200 "
      "peers</li>\n"
      "    </ul>\n";
  // AS64504 has no row in the directory and still gets one here, with its ASN written out and
  // empty cells, so that an origin named in a line is not missing from the table.
  const std::string rows =
      row("AS64501", "<td>Narrow Net</td><td>Access</td><td>FR</td>",
          "&#39;AS64501&#39;") +
      row("as64503", "<td>Shared &lt;One&gt;</td><td>NSP</td><td>JP</td>",
          "&#39;as64503&#39;") +
      row("AS64504", "<td></td><td></td><td></td>", "&#39;AS64504&#39;") +
      row("64510", "<td>Block Holder, Inc.</td><td>NSP</td><td>US</td>",
          "&#39;64510&#39;") +
      row("AS64512", "<td>Upper &#34;Quarter&#34;</td><td>None</td><td></td>",
          "&#39;AS64512&#39;");
  // The comparison includes the hidden input, so it also checks that the term comes back exactly
  // as typed, separators included.
  EXPECT_EQ(results_section(page.body), section(lines, rows, term, "IP"));
  EXPECT_NE(page.body.find(selector("IP")), std::string::npos);
}

TEST_F(AddressSearchHttp, ExportHasARecordPerTermRouteAndOrigin) {
  HttpReply csv = post_search(port(), "/export_csv",
                              "10.0.3.9 192.0.2.1 198.51.101.0/24", "IP");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.header("Content-Disposition"),
            "attachment;filename=asn_results.csv");
  EXPECT_EQ(csv.body,
            "query,prefix,peers,rpki,exchange,asn,name,type,location,routes_v4,"
            "routes_v6\r\n"
            "10.0.3.9,10.0.3.0/24,120,,,as64503,Shared <One>,NSP,JP,1,0\r\n"
            "10.0.3.9,10.0.3.0/24,15,,,AS64504,,,,,\r\n"
            "192.0.2.1,,,,,,,,,,\r\n"
            "198.51.101.0/24,198.51.100.0/22,250,,,64510,\"Block Holder, "
            "Inc.\",NSP,US,1,0\r\n"
            "198.51.101.0/24,198.51.101.128/25,10,,,AS64512,\"Upper "
            "\"\"Quarter\"\"\",,,1,0\r\n");
}

TEST_F(AddressSearchHttp, RefusedTermsGetANoticeNamingThemNotAnErrorPage) {
  struct Case {
    std::string term;
    std::string notice;
  } cases[] = {
      {"192.0.2.1 1.2.3 300.1.1.1",
       "Not an IP address or prefix: &#34;1.2.3&#34;, &#34;300.1.1.1&#34;. "
       "Nothing was searched."},
      {"1.2.3.4/33",
       "Not an IP address or prefix: &#34;1.2.3.4/33&#34;. Nothing was "
       "searched."},
      {"<b>",
       "Not an IP address or prefix: &#34;&lt;b&gt;&#34;. Nothing was "
       "searched."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    // The export target answers a refusal with the HTML page and status 200, not with a file, so
    // the content type is checked for both targets.
    for (const char* target : {"/", "/export_csv"}) {
      SCOPED_TRACE(target);
      HttpReply page = post_search(port(), target, c.term, "IP");
      EXPECT_EQ(page.status, 200);
      EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
      // The notice quotes user input, so the expected text has it escaped; the third case would
      // otherwise put a working tag into the page.
      EXPECT_NE(page.body.find("<p class=\"address-notice\" "
                               "id=\"address-notice\" role=\"alert\">" +
                               c.notice + "</p>"),
                std::string::npos)
          << results_section(page.body);
      EXPECT_NE(page.body.find("No results found."), std::string::npos);
    }
  }
}

TEST_F(AddressSearchHttp, TheFourDirectoryFieldsAnswerAsBefore) {
  // What the page and the export were before the address search existed,
  // written out: no lines above the table, the rows in table order.
  struct Case {
    std::string field;
    std::string term;
    std::string rows;
    std::string csv;
  } cases[] = {
      {"ASN", "645",
       row("AS64501", "<td>Narrow Net</td><td>Access</td><td>FR</td>",
           "&#39;AS64501&#39;") +
           row("as64503", "<td>Shared &lt;One&gt;</td><td>NSP</td><td>JP</td>",
               "&#39;as64503&#39;") +
           row("64510", "<td>Block Holder, Inc.</td><td>NSP</td><td>US</td>",
               "&#39;64510&#39;") +
           row("AS64512",
               "<td>Upper &#34;Quarter&#34;</td><td>None</td><td></td>",
               "&#39;AS64512&#39;"),
       "ASN,Name,Type,Location\r\nAS64501,Narrow Net,Access,FR,1,0\r\n"
       "as64503,Shared <One>,NSP,JP,1,0\r\n"
       "64510,\"Block Holder, Inc.\",NSP,US,1,0\r\n"
       "AS64512,\"Upper \"\"Quarter\"\"\",,,1,0\r\n"},
      {"Name", "holder",
       row("64510", "<td>Block Holder, Inc.</td><td>NSP</td><td>US</td>",
           "&#39;64510&#39;"),
       "ASN,Name,Type,Location\r\n64510,\"Block Holder, Inc.\",NSP,US,1,0\r\n"},
      {"Type", "Access",
       row("AS64501", "<td>Narrow Net</td><td>Access</td><td>FR</td>",
           "&#39;AS64501&#39;"),
       "ASN,Name,Type,Location\r\nAS64501,Narrow Net,Access,FR,1,0\r\n"},
      {"Location", "10.0.1.1", "", "ASN,Name,Type,Location\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " " + c.term);
    HttpReply page = post_search(port(), "/", c.term, c.field);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(results_section(page.body), section("", c.rows, c.term, c.field));
    // The lines, the notice and the page-limit note have ids that start this way, so one search
    // rules out the three of them.
    EXPECT_EQ(page.body.find("address-"), std::string::npos);
    EXPECT_NE(page.body.find(selector(c.field)), std::string::npos);
    HttpReply csv = post_search(port(), "/export_csv", c.term, c.field);
    ASSERT_EQ(csv.status, 200) << csv.body;
    EXPECT_EQ(csv.body, c.csv);
    EXPECT_EQ(csv.header("Content-Disposition"),
              "attachment;filename=asn_results.csv");
  }
  // A plain visit selects the first field and shows no results.
  HttpReply visit = request(port(), "GET", "/");
  EXPECT_NE(visit.body.find(selector("ASN")), std::string::npos);
  EXPECT_EQ(visit.body.find("Results</h5>"), std::string::npos);
}

// More routes than one page lists: 10,002 host routes inside 10.0.0.0/8.
class AddressSearchPageBound : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console([](const fs::path& dir) {
      install(dir, [](const fs::path& file) {
        run_sql(file, kDirectory);
        write_routes(file, host_routes(10002, 64600, 7, 20));
      });
    });
  }
};

// The limit is shared by the terms in order. The /8 takes the full 10,000 and leaves 2 out, so the
// /16 lists none and gives its count alone, while the single address still gets its route.
TEST_F(AddressSearchPageBound, ListsTheFirstRoutesOfAllTermsAndSaysSoOnce) {
  HttpReply page =
      post_search(port(), "/", "10.0.0.0/8 10.0.0.0/16 10.0.39.7", "IP");
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string note =
      "    <p class=\"address-note\" id=\"address-note\">This page lists the "
      "first 10,000 routes inside the prefixes searched, in the order of the "
      "terms, and counts the rest; the CSV export lists every route.</p>\n"
      "    <ul class=\"address-lines\"";
  const size_t at = page.body.find(note);
  ASSERT_NE(at, std::string::npos) << results_section(page.body);
  EXPECT_EQ(page.body.find("address-note", at + 40), std::string::npos);
  EXPECT_NE(
      page.body.find("<li>10.0.0.0/8: no visible route covers it whole; "
                     "10,002 more specific routes (the first 10,000 "
                     "listed, 2 left out): 10.0.0.0/32, origin "
                     "<a class=\"asn-link\" href=\"/as/64600\">AS64600</a>"),
      std::string::npos);
  EXPECT_NE(
      page.body.find("10.0.39.15/32, origin "
                     "<a class=\"asn-link\" href=\"/as/64603\">AS64603</a>, "
                     "seen by 20 peers"
                     "</li>\n      <li>10.0.0.0/16: no visible route "
                     "covers it whole; 10,002 more specific routes, not "
                     "listed: the page&#39;s limit was reached before "
                     "this term</li>\n      <li>10.0.39.7: 10.0.39.7/32, "
                     "origin <a class=\"asn-link\" "
                     "href=\"/as/64602\">AS64602</a>, seen by 20 peers</li>"),
      std::string::npos)
      << results_section(page.body).substr(0, 2000);
  // The table holds each origin once.
  size_t rows = 0;
  // The heading row opens with a different cell tag and the "No results" cell has attributes, so
  // neither is counted. The 10,002 routes share seven origins, hence seven rows.
  for (size_t i = page.body.find("<tr><td>"); i != std::string::npos;
       i = page.body.find("<tr><td>", i + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 7u);
}

class AddressSearchWithoutRoutes : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    // Installs the asn table alone, without the route tables the address search reads.
    start_console([](const fs::path& dir) { install_sql(dir, kDirectory); });
  }
};

TEST_F(AddressSearchWithoutRoutes, SaysHowToAddRoutes) {
  // As with refused terms, the export target is expected to return the page with the notice, so
  // that the user sees the reason instead of an empty file.
  for (const char* target : {"/", "/export_csv"}) {
    SCOPED_TRACE(target);
    HttpReply page = post_search(port(), target, "192.0.2.1", "IP");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("This directory holds no routes, so addresses "
                             "cannot be searched. Add them by building it "
                             "with the routing sources: tessarin-directory "
                             "--download"),
              std::string::npos)
        << results_section(page.body);
    EXPECT_NE(page.body.find("No results found."), std::string::npos);
  }
  // The other fields are untouched by the missing table.
  HttpReply page = post_search(port(), "/", "Narrow", "Name");
  EXPECT_NE(page.body.find("<td>Narrow Net</td>"), std::string::npos);
}

}  // namespace
}  // namespace tessarin::testing
