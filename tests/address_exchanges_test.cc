// The address search in a directory with Internet exchanges: terms inside a
// peering LAN name the LAN, its exchange and the member whose port the
// address is, prefixes name the LANs inside them, and the export writes a
// record for each before the routes'. Checked as the page's lines, the
// results rows and the export's exact bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lookups/address_search.h"
#include "page/exchange_lines.h"
#include "page/route_lines.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/html_text.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/peering_lan_fixture.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kRows[] = R"sql(
  CREATE TABLE asn (asn, name, type, location);
  INSERT INTO asn VALUES
    ('AS64496', 'Example Net', 'NSP', 'DE'),
    ('AS64497', 'Second, Net', 'Content', 'NL'),
    ('AS64499', 'Exchange Operator', 'NSP', 'DE'),
    ('AS64520', 'Six Net', 'NSP', 'SE');
)sql";

// One LAN announced by its exchange's operator, the others not; one LAN
// inside another of a second exchange.
const std::vector<RouteLine> kRoutes = {
    {64499, "192.0.2.0/24", 100},
    {64520, "2001:db8::/32", 400},
};

const std::vector<ExchangeLine> kExchanges = {
    {1, "Example-IX", "Frankfurt", "DE"},
    {2, "Comma, IX", "Amsterdam", "NL"},
    {3, "Six-IX", "", "SE"},
};

const std::vector<LanLine> kLans = {
    {"192.0.2.0/24", 10, 1},    {"2001:db8:1::/64", 10, 1},
    {"198.18.0.0/24", 20, 2},   {"198.18.1.0/24", 21, 2},
    {"198.18.1.128/25", 30, 3}, {"2001:7f8::/64", 31, 3},
};

const std::vector<PortLine> kPorts = {
    {"192.0.2.7", 10, 1, 64496, 100000, true, true},
    {"2001:db8:1::7", 10, 1, 64496, 100000, true, true},
    // A member without a directory row.
    {"198.18.0.9", 20, 2, 64540, 2500, false, true},
    // Two members claim one address; one port is out of service.
    {"198.18.1.130", 30, 3, 64497, 400000, false, false},
    {"198.18.1.130", 30, 3, 64496, 10000, true, true},
    {"2001:7f8::20", 31, 3, 64520, 1000, false, true},
};

struct LineCase {
  const char* term;
  const char* line;
};

const LineCase kLineCases[] = {
    {"192.0.2.7",
     "192.0.2.7: in IX peering LAN 192.0.2.0/24 of Example-IX, Frankfurt, "
     "DE; port of AS64496 Example Net, 100 Gbit/s, route-server peer; "
     "192.0.2.0/24, origin AS64499, seen by 100 peers"},
    {"192.0.2.8",
     "192.0.2.8: in IX peering LAN 192.0.2.0/24 of Example-IX, Frankfurt, "
     "DE; 192.0.2.0/24, origin AS64499, seen by 100 peers"},
    {"::ffff:198.18.0.9",
     "::ffff:198.18.0.9: in IX peering LAN 198.18.0.0/24 of Comma, IX, "
     "Amsterdam, NL; port of AS64540, 2.5 Gbit/s; no visible route covers "
     "it"},
    {"198.18.1.130",
     "198.18.1.130: in IX peering LAN 198.18.1.128/25 of Six-IX, SE; port "
     "of AS64496 Example Net, 10 Gbit/s, route-server peer; port of AS64497 "
     "Second, Net, 400 Gbit/s, not operational; no visible route covers it"},
    {"198.18.1.5",
     "198.18.1.5: in IX peering LAN 198.18.1.0/24 of Comma, IX, Amsterdam, "
     "NL; no visible route covers it"},
    {"2001:db8:1::7",
     "2001:db8:1::7: in IX peering LAN 2001:db8:1::/64 of Example-IX, "
     "Frankfurt, DE; port of AS64496 Example Net, 100 Gbit/s, route-server "
     "peer; 2001:db8::/32, origin AS64520, seen by 400 peers"},
    {"198.18.0.0/23",
     "198.18.0.0/23: 3 IX peering LANs inside it: 198.18.0.0/24 of Comma, "
     "IX, Amsterdam, NL; 198.18.1.0/24 of Comma, IX, Amsterdam, NL; "
     "198.18.1.128/25 of Six-IX, SE; no visible route covers it whole; no "
     "more specific visible route inside it"},
    {"198.18.1.0/24",
     "198.18.1.0/24: in IX peering LAN 198.18.1.0/24 of Comma, IX, "
     "Amsterdam, NL; 1 IX peering LAN inside it: 198.18.1.128/25 of Six-IX, "
     "SE; no visible route covers it whole; no more specific visible route "
     "inside it"},
    {"::/0",
     "::/0: 2 IX peering LANs inside it: 2001:7f8::/64 of Six-IX, SE; "
     "2001:db8:1::/64 of Example-IX, Frankfurt, DE; no visible route covers "
     "it whole; 1 more specific route: 2001:db8::/32, origin AS64520, seen "
     "by 400 peers"},
    {"203.0.113.1", "203.0.113.1: no visible route covers it"},
};

class AddressExchangesTest : public InProcessConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console([](const fs::path& dir) {
      const fs::path file = dir / "asn.db";
      run_sql(file, kRows);
      write_routes(file, kRoutes);
      write_exchanges(file, kExchanges, kLans, kPorts);
    });
  }
  static std::string file() { return (dir() / "asn.db").string(); }
};

std::vector<AddressTerm> read_ok(const std::string& text) {
  AddressTerms read = read_address_terms(text);
  EXPECT_EQ(read.refusal, "") << text;
  return read.terms;
}

TEST_F(AddressExchangesTest, LinesNameTheLanTheExchangeAndTheMembers) {
  for (const LineCase& c : kLineCases) {
    const std::vector<AddressTerm> terms = read_ok(c.term);
    const AddressSearch search =
        search_addresses(terms, kMaxListedRoutes, file());
    ASSERT_EQ(search.terms.size(), 1u);
    const TermRoutes& term = search.terms[0];
    EXPECT_EQ(text_of_html(route_line(term, search.has_vrps,
                                      exchange_words(term, search))),
              c.line)
        << c.term;
  }
}

TEST_F(AddressExchangesTest, PageLinksMembersAndListsTheirRows) {
  const HttpReply page =
      post_search(port(), "/", "192.0.2.7 198.18.0.9 198.18.1.130", "IP");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("port of <a class=\"asn-link\" "
                           "href=\"/as/64496\">AS64496</a> Example Net"),
            std::string::npos);
  // The members' rows beside the routes' origins, the one without a row
  // as an origin without one is.
  for (const char* row :
       {">AS64496</a></td><td>Example Net", ">AS64497</a></td><td>Second, Net",
        ">AS64499</a></td><td>Exchange Operator",
        ">AS64540</a></td><td></td>"}) {
    EXPECT_NE(page.body.find(row), std::string::npos) << row;
  }
}

TEST_F(AddressExchangesTest, ExportWritesTheLansBeforeTheRoutes) {
  const HttpReply exported = post_search(
      port(), "/export_csv",
      "192.0.2.7 192.0.2.8 198.18.0.9/32 198.18.1.130 198.18.0.0/23 "
      "198.18.1.128/26 2001:7f8::20 203.0.113.1",
      "IP");
  ASSERT_EQ(exported.status, 200);
  EXPECT_EQ(exported.body,
            "query,prefix,peers,rpki,exchange,asn,name,type,location\r\n"
            "192.0.2.7,192.0.2.0/24,,,Example-IX,AS64496,Example Net,NSP,"
            "DE\r\n"
            "192.0.2.7,192.0.2.0/24,100,,,AS64499,Exchange Operator,NSP,DE\r\n"
            "192.0.2.8,192.0.2.0/24,,,Example-IX,,,,\r\n"
            "192.0.2.8,192.0.2.0/24,100,,,AS64499,Exchange Operator,NSP,DE\r\n"
            "198.18.0.9/32,198.18.0.0/24,,,\"Comma, IX\",AS64540,,,\r\n"
            "198.18.1.130,198.18.1.128/25,,,Six-IX,AS64496,Example Net,NSP,"
            "DE\r\n"
            "198.18.1.130,198.18.1.128/25,,,Six-IX,AS64497,\"Second, "
            "Net\",Content,NL\r\n"
            "198.18.0.0/23,198.18.0.0/24,,,\"Comma, IX\",,,,\r\n"
            "198.18.0.0/23,198.18.1.0/24,,,\"Comma, IX\",,,,\r\n"
            "198.18.0.0/23,198.18.1.128/25,,,Six-IX,,,,\r\n"
            "198.18.1.128/26,198.18.1.128/25,,,Six-IX,,,,\r\n"
            "2001:7f8::20,2001:7f8::/64,,,Six-IX,AS64520,Six Net,NSP,SE\r\n"
            "203.0.113.1,,,,,,,,\r\n");
}

TEST_F(AddressExchangesTest, APrefixNamesAHundredLansAndAThousandPerPage) {
  TempDir dir;
  const fs::path many = dir.path() / "asn.db";
  run_sql(many, kRows);
  write_routes(many, kRoutes);
  std::vector<LanLine> lans;
  for (int i = 0; i < 150; ++i) {
    lans.push_back({"10.0." + std::to_string(i) + ".0/24", 100 + i, 1});
  }
  write_exchanges(many, kExchanges, lans, {});
  std::string terms;
  for (int i = 0; i < 11; ++i) terms += "10.0.0.0/16 ";
  const std::vector<AddressTerm> read = read_ok(terms);
  const AddressSearch search =
      search_addresses(read, kMaxListedRoutes, many.string());
  ASSERT_EQ(search.terms.size(), 11u);
  EXPECT_TRUE(search.lans_left_out);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(search.terms[i].lans.inside.size(), kMaxNamedLansPerTerm) << i;
    EXPECT_EQ(search.terms[i].lans.inside_left_out, 50u) << i;
  }
  const std::string first =
      "150 IX peering LANs inside it (the first 100 named, 50 left out): "
      "10.0.0.0/24 of Example-IX, Frankfurt, DE; 10.0.1.0/24";
  EXPECT_EQ(text_of_html(exchange_words(search.terms[0], search))
                .substr(0, first.size()),
            first);
  EXPECT_EQ(text_of_html(exchange_words(search.terms[10], search)),
            "150 IX peering LANs inside it, not named: the page's limit was "
            "reached before this term; ");
}

TEST_F(AddressExchangesTest, AnAddressNamesTenMembersTheExportAll) {
  // PeeringDB's records, not the LAN, say who is on an address; a
  // directory may name any number of members there.
  TempDir dir;
  const fs::path crowded = dir.path() / "asn.db";
  run_sql(crowded, kRows);
  write_routes(crowded, kRoutes);
  std::vector<PortLine> ports;
  for (int64_t asn = 65001; asn <= 65012; ++asn) {
    ports.push_back({"198.18.0.9", 20, 2, asn});
  }
  write_exchanges(crowded, kExchanges, kLans, ports);
  const std::vector<AddressTerm> terms = read_ok("198.18.0.9");
  const AddressSearch search =
      search_addresses(terms, kMaxListedRoutes, crowded.string());
  const std::string words =
      text_of_html(exchange_words(search.terms[0], search));
  EXPECT_NE(words.find("port of AS65010, 10 Gbit/s; and ports of 2 more "
                       "members; "),
            std::string::npos)
      << words;
  EXPECT_EQ(words.find("AS65011"), std::string::npos) << words;

  Settings settings;
  settings.db_file = crowded.string();
  InProcessConsole console(settings);
  const HttpReply exported =
      post_search(console.port(), "/export_csv", "198.18.0.9", "IP");
  ASSERT_EQ(exported.status, 200);
  EXPECT_EQ(std::count(exported.body.begin(), exported.body.end(), '\n'), 13)
      << exported.body;
  EXPECT_NE(exported.body.find("198.18.0.9,198.18.0.0/24,,,\"Comma, IX\","
                               "AS65012,,,\r\n"),
            std::string::npos);
}

TEST_F(AddressExchangesTest, ADirectoryWithoutExchangesSaysNothingOfThem) {
  TempDir dir;
  const fs::path plain = dir.path() / "asn.db";
  run_sql(plain, kRows);
  write_routes(plain, kRoutes);
  const std::vector<AddressTerm> terms = read_ok("192.0.2.7");
  const AddressSearch search =
      search_addresses(terms, kMaxListedRoutes, plain.string());
  EXPECT_FALSE(search.has_exchanges);
  EXPECT_EQ(exchange_words(search.terms[0], search), "");
}

}  // namespace
}  // namespace tessarin::testing
