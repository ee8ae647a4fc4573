// The address search on a directory with VRPs, through the HTTP layer: each
// route's state with its reason and deciding ROAs on the page's lines, the
// ROAs that cover each term, the bounds on the ROAs named, and the state in
// the export's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture_db.h"
#include "tests/html_text.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// AS64498 is stored as a bare number and the other two as text with a prefix; the export below
// must repeat the form the row has. The comma in 'Hijacker, Ltd.' makes one CSV field need quotes.
constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location);
  INSERT INTO asn VALUES
    ('AS64496', 'Doc Net', 'NSP', 'NL'),
    ('AS64497', 'Holder', 'Content', 'US'),
    (64498, 'Hijacker, Ltd.', 'NSP', 'XX');
)sql";

const std::vector<RouteLine> kRoutes = {
    {64496, "192.0.2.0/24", 100},    {64496, "192.0.2.128/25", 90},
    {64497, "198.51.100.0/24", 200}, {64498, "198.51.100.0/24", 30},
    {64499, "203.0.113.0/24", 40},   {64500, "100.64.0.0/24", 50},
    {64501, "10.1.0.0/16", 60},      {64520, "2001:db8::/32", 400},
    {64521, "2001:db8:1::/48", 80},  {64530, "172.16.0.0/24", 70},
};

// ASN, prefix, longest length allowed, source. AS64496's entry stops at /24, so its /24 route is
// valid and its /25 too long. No route here has origin 0, so an AS0 entry authorises none of them.
// The entry with an empty source checks that the page then leaves out the parentheses.
std::vector<VrpLine> vrps() {
  std::vector<VrpLine> lines = {
      {64496, "192.0.2.0/22", 24, "ripe"},
      {64497, "198.51.100.0/24", 24, "arin"},
      {0, "203.0.113.0/24", 24, "apnic"},
      {0, "100.64.0.0/16", 24, ""},
      {64500, "100.64.0.0/24", 24, "lacnic"},
      // More specific than 10.1.0.0/16: it covers no route.
      {64501, "10.1.1.0/24", 24, "afrinic"},
      {64520, "2001:db8::/32", 48, "apnic"},
  };
  // Twelve ROAs of one prefix, none for its route's origin.
  for (int i = 0; i < 12; ++i) {
    // Gives AS64600 to AS64611 over the /24 route of AS64530. Neither the ASN nor the length fits,
    // and the page then blames the origin. Twelve exceeds both bounds on named ROAs: 12 - 5 leaves
    // "7 more" for the route, 12 - 10 leaves "2 more" for the term.
    lines.push_back({64600 + i, "172.16.0.0/16", 16, "ripe"});
  }
  return lines;
}

class AddressRpki : public InProcessConsoleTest {
 protected:
  // Runs once for the suite: the tests share one console and directory, so a test that changed the
  // data would affect the others.
  static void SetUpTestSuite() {
    start_console([](const fs::path& dir) {
      install(dir, [](const fs::path& file) {
        run_sql(file, kDirectory);
        write_routes(file, kRoutes);
        write_vrps(file, vrps());
        // As a download records its sources: the snapshots with the
        // publisher's Last-Modified, the VRPs with only the day fetched.
        run_sql(file, R"sql(
          CREATE TABLE directory_sources (name, url, fetched_at, etag,
            last_modified, bytes, rows, licence);
          INSERT INTO directory_sources VALUES
            ('ris-v4', 'https://x/riswhoisdump.IPv4.gz',
             '2026-12-18T09:00:00Z', '', 'Thu, 17 Dec 2026 08:00:00 GMT',
             1, 1, ''),
            ('ris-v6', 'https://x/riswhoisdump.IPv6.gz',
             '2026-12-18T09:00:00Z', '', 'Thu, 17 Dec 2026 08:00:00 GMT',
             1, 1, ''),
            ('rpki', 'https://x/vrps.json', '2026-12-18T09:00:01Z', '', '',
             1, 1, '');
        )sql");
      });
    });
  }
};

// The text of the page's lines, one per term, tags removed.
std::vector<std::string> lines_of(const std::string& page) {
  std::vector<std::string> lines;
  // Finds list items without attributes wherever they stand, so such an item elsewhere on the page
  // would count as a line and fail the comparisons below.
  for (size_t at = page.find("<li>"); at != std::string::npos;
       at = page.find("<li>", at + 1)) {
    const size_t end = page.find("</li>", at);
    lines.push_back(text_of_html(page.substr(at + 4, end - at - 4)));
  }
  return lines;
}

TEST_F(AddressRpki, EachRouteSaysItsStateAndEachTermItsRoas) {
  struct Case {
    const char* term;
    const char* line;
  } cases[] = {
      {"192.0.2.7",
       "192.0.2.7: 192.0.2.0/24, origin AS64496, seen by 100 peers, RPKI "
       "valid; ROA covering it: 192.0.2.0/22 up to /24 for AS64496 (ripe)"},
      {"192.0.2.200",
       "192.0.2.200: 192.0.2.128/25, origin AS64496, seen by 90 peers, RPKI "
       "invalid: longer than AS64496's ROA allows (192.0.2.0/22 up to /24 "
       "(ripe)); ROA covering it: 192.0.2.0/22 up to /24 for AS64496 (ripe)"},
      {"198.51.100.1",
       "198.51.100.1: 198.51.100.0/24, origins AS64497 (seen by 200 peers, "
       "RPKI valid), AS64498 (seen by 30 peers, RPKI invalid: AS64498 is not "
       "authorised (ROAs: 198.51.100.0/24 up to /24 for AS64497 (arin))); ROA "
       "covering it: 198.51.100.0/24 up to /24 for AS64497 (arin)"},
      // An AS0 ROA alone, and beside the origin's own.
      {"203.0.113.9",
       "203.0.113.9: 203.0.113.0/24, origin AS64499, seen by 40 peers, RPKI "
       "invalid: AS64499 is not authorised (ROAs: 203.0.113.0/24 up to /24 "
       "for AS0 (apnic)); ROA covering it: 203.0.113.0/24 up to /24 for AS0 "
       "(apnic)"},
      {"100.64.0.1",
       "100.64.0.1: 100.64.0.0/24, origin AS64500, seen by 50 peers, RPKI "
       "valid; ROAs covering it: 100.64.0.0/16 up to /24 for AS0; "
       "100.64.0.0/24 up to /24 for AS64500 (lacnic)"},
      // The /24 ROA covers the address but not its route.
      {"10.1.1.1",
       "10.1.1.1: 10.1.0.0/16, origin AS64501, seen by 60 peers, RPKI not "
       "found; ROA covering it: 10.1.1.0/24 up to /24 for AS64501 (afrinic)"},
      {"10.1.2.1",
       "10.1.2.1: 10.1.0.0/16, origin AS64501, seen by 60 peers, RPKI not "
       "found; no ROA covers it"},
      {"192.0.3.0/24",
       "192.0.3.0/24: no visible route covers it whole; no more specific "
       "visible route inside it; ROA covering it: 192.0.2.0/22 up to /24 for "
       "AS64496 (ripe)"},
      {"2001:db8:1::/48",
       "2001:db8:1::/48: covered by 2001:db8:1::/48, origin AS64521, seen by "
       "80 peers, RPKI invalid: AS64521 is not authorised (ROAs: "
       "2001:db8::/32 up to /48 for AS64520 (apnic)); no more specific "
       "visible route inside it; ROA covering it: 2001:db8::/32 up to /48 for "
       "AS64520 (apnic)"},
      {"::ffff:192.0.2.7",
       "::ffff:192.0.2.7: 192.0.2.0/24, origin AS64496, seen by 100 peers, "
       "RPKI valid; ROA covering it: 192.0.2.0/22 up to /24 for AS64496 "
       "(ripe)"},
      // At most 5 ROAs named for a route, 10 for a term.
      {"172.16.0.9",
       "172.16.0.9: 172.16.0.0/24, origin AS64530, seen by 70 peers, RPKI "
       "invalid: AS64530 is not authorised (ROAs: 172.16.0.0/16 up to /16 for "
       "AS64600 (ripe); 172.16.0.0/16 up to /16 for AS64601 (ripe); "
       "172.16.0.0/16 up to /16 for AS64602 (ripe); 172.16.0.0/16 up to /16 "
       "for AS64603 (ripe); 172.16.0.0/16 up to /16 for AS64604 (ripe); and 7 "
       "more); ROAs covering it: 172.16.0.0/16 up to /16 for AS64600 (ripe); "
       "172.16.0.0/16 up to /16 for AS64601 (ripe); 172.16.0.0/16 up to /16 "
       "for AS64602 (ripe); 172.16.0.0/16 up to /16 for AS64603 (ripe); "
       "172.16.0.0/16 up to /16 for AS64604 (ripe); 172.16.0.0/16 up to /16 "
       "for AS64605 (ripe); 172.16.0.0/16 up to /16 for AS64606 (ripe); "
       "172.16.0.0/16 up to /16 for AS64607 (ripe); 172.16.0.0/16 up to /16 "
       "for AS64608 (ripe); 172.16.0.0/16 up to /16 for AS64609 (ripe); and 2 "
       "more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    HttpReply page = post_search(port(), "/", c.term, "IP");
    ASSERT_EQ(page.status, 200) << page.body;
    // Each term is posted alone, so equality with a one-element list also shows that no second
    // line appeared. A wrong line lets the remaining cases run, while a status other than 200 ends
    // the test.
    EXPECT_EQ(lines_of(page.body), std::vector<std::string>{c.line});
  }
}

TEST_F(AddressRpki, TheDatesOfTheRoutesAndVrpsStandOnceAboveTheLines) {
  HttpReply page = post_search(port(), "/", "192.0.2.7 10.1.2.1", "IP");
  ASSERT_EQ(page.status, 200) << page.body;
  // The expected text runs on into the opening of the list, which pins the paragraph directly
  // above the lines. Two terms were posted, so a paragraph printed per term would show up as a
  // repeat.
  const std::string dates =
      "<p class=\"address-dates\" id=\"address-dates\">Routes: RIS routing "
      "snapshot of 2026-12-17. RPKI: validated ROA payloads fetched "
      "2026-12-18.</p>\n    <ul class=\"address-lines\"";
  const size_t at = page.body.find(dates);
  EXPECT_NE(at, std::string::npos) << page.body;
  // The paragraph holds this name twice, as class at offset 10 and as id at offset 29. Starting 40
  // characters in passes both, so a hit means a second paragraph.
  EXPECT_EQ(page.body.find("address-dates", at + 40), std::string::npos);
}

TEST_F(AddressRpki, EveryAsnInTheLinesLinksToItsPage) {
  // The first term brings two origins and an unauthorised one, the second the too-long form. The
  // raw body is searched because lines_of removes the very tags under test.
  HttpReply page = post_search(port(), "/", "198.51.100.1 192.0.2.200", "IP");
  ASSERT_EQ(page.status, 200) << page.body;
  // The origins, the origin a state names, and the ASN of each ROA.
  for (const char* link :
       {"origins <a class=\"asn-link\" href=\"/as/64497\">AS64497</a> (",
        "RPKI invalid: <a class=\"asn-link\" href=\"/as/64498\">AS64498</a> "
        "is not authorised",
        "up to /24 for <a class=\"asn-link\" href=\"/as/64497\">AS64497</a> "
        "(arin)",
        "longer than <a class=\"asn-link\" href=\"/as/64496\">AS64496</a>"
        "&#39;s ROA allows"}) {
    EXPECT_NE(page.body.find(link), std::string::npos) << link;
  }
}

TEST_F(AddressRpki, ExportHoldsEachRoutesState) {
  HttpReply csv =
      post_search(port(), "/export_csv",
                  "198.51.100.0/24 192.0.2.0/24 192.0.2.9 10.9.9.9", "IP");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.body,
            "query,prefix,peers,rpki,exchange,asn,name,type,location\r\n"
            "198.51.100.0/24,198.51.100.0/24,200,valid,,AS64497,Holder,"
            "Content,US\r\n"
            "198.51.100.0/24,198.51.100.0/24,30,invalid-origin,,64498,"
            "\"Hijacker, Ltd.\",NSP,XX\r\n"
            "192.0.2.0/24,192.0.2.0/24,100,valid,,AS64496,Doc Net,NSP,NL\r\n"
            "192.0.2.0/24,192.0.2.128/25,90,invalid-length,,AS64496,Doc Net,"
            "NSP,NL\r\n"
            "192.0.2.9,192.0.2.0/24,100,valid,,AS64496,Doc Net,NSP,NL\r\n"
            "10.9.9.9,,,,,,,,\r\n");
}

}  // namespace
}  // namespace tessarin::testing
