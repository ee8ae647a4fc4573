// The address search on a real SQLite directory with routes written as the
// directory builder writes them: the terms it accepts, the routes each term
// matches (as the lines the page shows) and the directory rows of their
// origins, with and without the table of lengths and the index on asn(asn).
#include "lookups/address_search.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "page/route_lines.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/html_text.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// The ASNs in every stored form the console must recognise; 64504 and
// 64521 are missing on purpose. The first two rows are forms that name no
// ASN to either way of finding the rows (a leading zero, blanks), so they
// must not stand in for 64501.
constexpr char kDirectory[] = R"sql(
  CREATE TABLE asn (asn, name, type, location, routes_v4, routes_v6);
  INSERT INTO asn VALUES
    ('AS064501', 'Padded', 'NSP', 'DE', 0, 0),
    (' AS64501', 'Blank in front', 'NSP', 'DE', 0, 0),
    (64500, 'Wide Net', 'NSP', 'DE', 1, 0),
    ('64501', 'Narrow Net', 'Access', 'FR', 1, 0),
    ('AS64502', 'Quiet Net', 'Content', 'NL', 0, 0),
    ('as64503', 'Shared One', 'NSP', 'JP', 1, 0),
    ('AS64510', 'Block Holder', 'NSP', 'US', 1, 0),
    ('aS64511', 'Lower Half', NULL, 'US', 1, 0),
    ('As64512', 'Upper Quarter', 'Access', '', 1, 0),
    ('AS64520', 'Six Net', 'NSP', 'SE', 0, 1),
    ('AS99', 'Unrelated', 'NSP', 'SE', 0, 0);
)sql";

// The prefixes are nested so that the most specific match matters: a /24 in a /16, a /24 and a /25
// in a /22, a /48 in a /32. The peer counts 9 and 10 stand on either side of the limit for
// entering the table, AS64502 being left out and AS64512 kept.
const std::vector<RouteLine> kRoutes = {
    {64500, "10.0.0.0/16", 300},
    {64501, "10.0.1.0/24", 200},
    // Seen by too few peers: not in the table, so its addresses fall to
    // the /16.
    {64502, "10.0.2.0/24", 9},
    // The only route of its space, and seen by too few: nothing covers it.
    {64505, "203.0.113.0/24", 3},
    // One prefix, two origins.
    {64503, "10.0.3.0/24", 120},
    {64504, "10.0.3.0/24", 15},
    {64510, "198.51.100.0/22", 250},
    {64511, "198.51.100.0/24", 100},
    {64512, "198.51.101.128/25", 10},
    {64520, "2001:db8::/32", 400},
    {64521, "2001:db8:1::/48", 90},
};

// A line begins with the term as typed and goes on with the stored prefix, so 2001:DB8:2::1 keeps
// its capitals while its route reads 2001:db8::/32.
struct LineCase {
  const char* term;
  const char* line;
};

const LineCase kLineCases[] = {
    {"10.0.1.7", "10.0.1.7: 10.0.1.0/24, origin AS64501, seen by 200 peers"},
    {"10.0.9.1", "10.0.9.1: 10.0.0.0/16, origin AS64500, seen by 300 peers"},
    {"10.0.2.5", "10.0.2.5: 10.0.0.0/16, origin AS64500, seen by 300 peers"},
    {"10.0.3.255",
     "10.0.3.255: 10.0.3.0/24, origins AS64503 (seen by 120 peers), AS64504 "
     "(seen by 15 peers)"},
    {"::ffff:10.0.1.7",
     "::ffff:10.0.1.7: 10.0.1.0/24, origin AS64501, seen by 200 peers"},
    {"192.0.2.1", "192.0.2.1: no visible route covers it"},
    {"203.0.113.9", "203.0.113.9: no visible route covers it"},
    {"2001:db8:1::5",
     "2001:db8:1::5: 2001:db8:1::/48, origin AS64521, seen by 90 peers"},
    {"2001:DB8:2::1",
     "2001:DB8:2::1: 2001:db8::/32, origin AS64520, seen by 400 peers"},
    {"2001:db9::1", "2001:db9::1: no visible route covers it"},
    // Prefixes: the covering route, then what lies inside.
    {"198.51.100.0/22",
     "198.51.100.0/22: covered by 198.51.100.0/22, origin AS64510, seen by "
     "250 peers; 2 more specific routes: 198.51.100.0/24, origin AS64511, "
     "seen by 100 peers; 198.51.101.128/25, origin AS64512, seen by 10 peers"},
    {"198.51.101.0/24",
     "198.51.101.0/24: covered by 198.51.100.0/22, origin AS64510, seen by "
     "250 peers; 1 more specific route: 198.51.101.128/25, origin AS64512, "
     "seen by 10 peers"},
    {"10.0.1.0/24",
     "10.0.1.0/24: covered by 10.0.1.0/24, origin AS64501, seen by 200 "
     "peers; no more specific visible route inside it"},
    {"10.0.0.0/8",
     "10.0.0.0/8: no visible route covers it whole; 3 more specific routes: "
     "10.0.0.0/16, origin AS64500, seen by 300 peers; 10.0.1.0/24, origin "
     "AS64501, seen by 200 peers; 10.0.3.0/24, origins AS64503 (seen by 120 "
     "peers), AS64504 (seen by 15 peers)"},
    // Host bits below the length are cleared, as a router would.
    {"10.0.1.9/24",
     "10.0.1.9/24: covered by 10.0.1.0/24, origin AS64501, seen by 200 "
     "peers; no more specific visible route inside it"},
    // The whole IPv6 space holds the IPv6 routes only, though IPv4 lives
    // inside it in the stored form.
    {"::/0",
     "::/0: no visible route covers it whole; 2 more specific routes: "
     "2001:db8::/32, origin AS64520, seen by 400 peers; 2001:db8:1::/48, "
     "origin AS64521, seen by 90 peers"},
    {"::ffff:198.51.101.0/120",
     "::ffff:198.51.101.0/120: covered by 198.51.100.0/22, origin AS64510, "
     "seen by 250 peers; 1 more specific route: 198.51.101.128/25, origin "
     "AS64512, seen by 10 peers"},
};

// Renders through the page's own route_line and strips the tags, so the tests read as the page
// does and a change of wording there fails here too.
std::vector<std::string> lines_of(const AddressSearch& search) {
  std::vector<std::string> lines;
  for (const TermRoutes& term : search.terms) {
    lines.push_back(text_of_html(route_line(term, false)));
  }
  return lines;
}

std::vector<AddressTerm> read_ok(const std::string& text) {
  AddressTerms read = read_address_terms(text);
  // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
  // value. After a refusal the caller carries on with whatever terms were read.
  EXPECT_EQ(read.refusal, "") << text;
  return read.terms;
}

class AddressSearchTest : public ::testing::Test {
 protected:
  std::string directory(RouteTableShape shape) {
    // The two flags become digits in the name, such as asn-10.db, so the shapes do not share a
    // file. Asking for one shape twice in a test would run CREATE TABLE on a file that already has
    // the table.
    const fs::path file =
        dir_.path() / ("asn-" + std::to_string(shape.route_lengths) +
                       std::to_string(shape.asn_index) + ".db");
    run_sql(file, kDirectory);
    write_routes(file, kRoutes, shape);
    return file.string();
  }

  TempDir dir_;
};

TEST_F(AddressSearchTest, EachTermGetsItsRoutesWhateverTheTablesBesideThem) {
  // The four combinations of the optional table and the optional index. They may change how the
  // rows are found but not the result, so the same cases run against each.
  const RouteTableShape shapes[] = {
      {true, true}, {false, true}, {true, false}, {false, false}};
  for (const RouteTableShape& shape : shapes) {
    SCOPED_TRACE("route_lengths " + std::to_string(shape.route_lengths) +
                 ", asn index " + std::to_string(shape.asn_index));
    const std::string file = directory(shape);
    for (const LineCase& c : kLineCases) {
      SCOPED_TRACE(c.term);
      // A result refers to its term through a pointer (see term->text below), so the terms stay in
      // a named variable for as long as the search is read.
      const std::vector<AddressTerm> terms = read_ok(c.term);
      const AddressSearch search =
          search_addresses(terms, kMaxListedRoutes, file);
      ASSERT_TRUE(search.has_routes);
      EXPECT_EQ(lines_of(search), std::vector<std::string>{c.line});
    }
    // All at once, one connection: the same lines, in the terms' order.
    std::string all;
    // The joined text ends in ", ", which the reader must accept without counting an empty term.
    // Running the cases together shows that one term's lookup leaves nothing behind that changes
    // the next one's.
    std::vector<std::string> expected;
    for (const LineCase& c : kLineCases) {
      all.append(c.term).append(", ");
      expected.push_back(c.line);
    }
    const std::vector<AddressTerm> terms = read_ok(all);
    EXPECT_EQ(lines_of(search_addresses(terms, kMaxListedRoutes, file)),
              expected);
  }
}

TEST_F(AddressSearchTest, OriginRowsAreFoundInEveryStoredFormOnceEachInOrder) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "with asn_by_asn" : "without an index");
    const std::string file = directory({true, indexed});
    // Origins come from covering and inner routes alike. The third term finds AS64501 again,
    // already found by the first, so the nine expected origins also show that repeats are dropped.
    const std::vector<AddressTerm> terms =
        read_ok("10.0.0.0/8 198.51.100.0/22,10.0.1.1 2001:db8::/32");
    const AddressSearch search =
        search_addresses(terms, kMaxListedRoutes, file);
    EXPECT_EQ(search.origins,
              (std::vector<int64_t>{64500, 64501, 64503, 64504, 64510, 64511,
                                    64512, 64520, 64521}));
    EXPECT_EQ(search.origin_rows.columns,
              (std::vector<std::string>{"asn", "name", "type", "location",
                                        "routes_v4", "routes_v6"}));
    // The cells keep their stored type: 64500 is an integer, "64501" text, and a NULL type is
    // monostate, distinct from the empty string in AS64512's location. The two origins without a
    // row get their ASN as text and empty strings up to the table's width.
    const std::vector<DirectoryRow> expected = {
        {int64_t{64500}, "Wide Net", "NSP", "DE", int64_t{1}, int64_t{0}},
        {"64501", "Narrow Net", "Access", "FR", int64_t{1}, int64_t{0}},
        {"as64503", "Shared One", "NSP", "JP", int64_t{1}, int64_t{0}},
        {"AS64504", "", "", "", "", ""},
        {"AS64510", "Block Holder", "NSP", "US", int64_t{1}, int64_t{0}},
        {"aS64511", "Lower Half", std::monostate{}, "US", int64_t{1},
         int64_t{0}},
        {"As64512", "Upper Quarter", "Access", "", int64_t{1}, int64_t{0}},
        {"AS64520", "Six Net", "NSP", "SE", int64_t{0}, int64_t{1}},
        {"AS64521", "", "", "", "", ""},
    };
    EXPECT_EQ(search.origin_rows.rows, expected);
    // Looks up one origin by number although its row is stored as "As64512"; index 6 is its place
    // in the list above.
    EXPECT_EQ(origin_row(search, 64512), expected[6]);
  }
}

TEST_F(AddressSearchTest, OnePageListsAtMostTheLimitInAllAndCountsTheRest) {
  // 10,003 /24s inside 100.64.0.0/10, under a covering /10, and one IPv6
  // route that no IPv4 term may count.
  std::vector<RouteLine> routes = {{64530, "100.64.0.0/10", 500},
                                   {64520, "2001:db8::/32", 400}};
  for (int i = 0; i < 10003; ++i) {
    routes.push_back({64531 + i % 3,
                      "100." + std::to_string(64 + i / 256) + "." +
                          std::to_string(i % 256) + ".0/24",
                      50});
  }
  const fs::path file = dir_.path() / "many.db";
  run_sql(file, "CREATE TABLE asn (asn, name, type, location);");
  write_routes(file, routes);
  // The /16 lists its 256 routes, the /10 the 9,744 left of the page's
  // 10,000 and counts 259, the /11 (1,811 routes) and ::/0 (one) are only
  // counted; an address still gets its route.
  const std::vector<AddressTerm> terms =
      read_ok("100.64.0.0/16 100.64.0.0/10 100.96.0.0/11 ::/0 100.64.1.7");
  // The budget runs through the terms in order: 10,000 - 256 = 9,744 for the /10, which leaves
  // 10,003 - 9,744 = 259. The /11 starts at i = 32 * 256 = 8,192, hence 10,003 - 8,192 = 1,811.
  // The covering /10 route is not counted among its own more specifics.
  const AddressSearch page =
      search_addresses(terms, kMaxListedRoutes, file.string());
  // Fatal on purpose: the loop below indexes the five expected entries by the number of terms
  // returned.
  ASSERT_EQ(page.terms.size(), 5u);
  EXPECT_TRUE(page.routes_left_out);
  struct Expected {
    size_t listed;
    size_t left_out;
  } expected[] = {{256, 0}, {9744, 259}, {0, 1811}, {0, 1}, {0, 0}};
  for (size_t i = 0; i < page.terms.size(); ++i) {
    SCOPED_TRACE(page.terms[i].term->text);
    EXPECT_EQ(page.terms[i].match.more_specifics.size(), expected[i].listed);
    EXPECT_EQ(page.terms[i].match.more_specifics_left_out,
              expected[i].left_out);
  }
  const TermMatch& wide = page.terms[1].match;
  EXPECT_EQ(wide.more_specifics.front().prefix, "100.64.0.0/24");
  // The last route listed is i = 9,743, which is 38 * 256 + 15, and 64 + 38 = 102. This shows that
  // the routes kept are the lowest ones, in address order.
  EXPECT_EQ(wide.more_specifics.back().prefix, "100.102.15.0/24");
  EXPECT_NE(text_of_html(route_line(page.terms[1], false))
                .find("; 10,003 more specific routes (the first 9,744 "
                      "listed, 259 left out): 100.64.0.0/24, origin AS64531"),
            std::string::npos)
      << text_of_html(route_line(page.terms[1], false)).substr(0, 300);
  EXPECT_EQ(text_of_html(route_line(page.terms[2], false)),
            "100.96.0.0/11: covered by 100.64.0.0/10, origin AS64530, seen by "
            "500 peers; 1,811 more specific routes, not listed: the page's "
            "limit was reached before this term");
  EXPECT_EQ(text_of_html(route_line(page.terms[4], false)),
            "100.64.1.7: 100.64.1.0/24, origin AS64532, seen by 50 peers");
  // AS64530 is here through the covering route. AS64520 is not, because its one route was just
  // counted under ::/0: a route left out adds no origin to the table.
  EXPECT_EQ(page.origins, (std::vector<int64_t>{64530, 64531, 64532, 64533}));

  // A limit that no count can reach, so the same terms now list their routes in full and nothing
  // is marked as left out.
  const AddressSearch whole = search_addresses(terms, SIZE_MAX, file.string());
  EXPECT_FALSE(whole.routes_left_out);
  EXPECT_EQ(whole.terms[1].match.more_specifics.size(), 10003u);
  EXPECT_EQ(whole.terms[3].match.more_specifics.size(), 1u);
  EXPECT_EQ(whole.terms[1].match.more_specifics_left_out, 0u);
}

TEST_F(AddressSearchTest, MissingTablesAreReportedAndLeaveNoLockBehind) {
  const fs::path plain = dir_.path() / "plain.db";
  run_sql(plain, "CREATE TABLE asn (asn, name, type, location);");
  const std::vector<AddressTerm> terms = read_ok("10.0.1.1");
  // Missing route tables are an ordinary outcome, reported by the flag and not by an exception.
  // The page turns it into advice on adding routes.
  EXPECT_FALSE(search_addresses(terms, kMaxListedRoutes, plain).has_routes);
  // An unfinished read would keep SQLite's shared lock on the file and so prevent an exclusive
  // one. The test repeats this check after an exception and after a normal search, since each
  // leaves the function by a different way.
  EXPECT_TRUE(exclusive_lock_free(plain));

  const fs::path no_asn = dir_.path() / "no_asn.db";
  run_sql(no_asn, "CREATE TABLE placeholder (x);");
  // The index flag is off because there is no asn table to put an index on.
  write_routes(no_asn, kRoutes, {true, false});
  try {
    search_addresses(terms, kMaxListedRoutes, no_asn);
    // Reached if the search did not throw, which would otherwise let the test pass without looking
    // at the message.
    ADD_FAILURE() << "a directory without asn was searched";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "no such table: asn");
  }
  EXPECT_TRUE(exclusive_lock_free(no_asn));

  const std::string file = directory({true, true});
  EXPECT_EQ(search_addresses(terms, kMaxListedRoutes, file).origins,
            std::vector<int64_t>{64501});
  EXPECT_TRUE(exclusive_lock_free(file));
}

// Reading is all or nothing: one bad term empties the list, and the refusal names the bad ones in
// the order typed, without the good ones. Text made of separators alone counts as empty input and
// gets the hint on what to enter. Lengths are checked by family, so /33 fails for IPv4 and /129
// for IPv6.
TEST(AddressTermsTest, ReadsListsAndRefusesWhatIsNotAnAddressOrPrefix) {
  struct Case {
    std::string text;
    std::vector<std::string> terms;  // as written, when accepted
    std::string refusal;
  } cases[] = {
      {"192.0.2.1", {"192.0.2.1"}, ""},
      {" 192.0.2.1,2001:db8::/32\t\n198.51.100.0/24 ,, ",
       {"192.0.2.1", "2001:db8::/32", "198.51.100.0/24"},
       ""},
      {"::ffff:1.2.3.4", {"::ffff:1.2.3.4"}, ""},
      {"",
       {},
       "Enter one or more IP addresses or prefixes (such as 192.0.2.1 or "
       "2001:db8::/32), separated by spaces or commas."},
      {" , ",
       {},
       "Enter one or more IP addresses or prefixes (such as 192.0.2.1 or "
       "2001:db8::/32), separated by spaces or commas."},
      {"1.2.3",
       {},
       "Not an IP address or prefix: \"1.2.3\". Nothing was searched."},
      {"1.2.3.4/33",
       {},
       "Not an IP address or prefix: \"1.2.3.4/33\". Nothing was searched."},
      {"192.0.2.1 300.1.1.1 example.com 10.0.0.1/-1",
       {},
       "Not an IP address or prefix: \"300.1.1.1\", \"example.com\", "
       "\"10.0.0.1/-1\". Nothing was searched."},
      {"AS13335",
       {},
       "Not an IP address or prefix: \"AS13335\". Nothing was searched."},
      {"2001:db8::/129",
       {},
       "Not an IP address or prefix: \"2001:db8::/129\". Nothing was "
       "searched."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const AddressTerms read = read_address_terms(c.text);
    EXPECT_EQ(read.refusal, c.refusal);
    std::vector<std::string> texts;
    for (const AddressTerm& term : read.terms) texts.push_back(term.text);
    // Compares the texts as written, which also shows that a run of tabs, newlines and commas
    // yields no empty term.
    EXPECT_EQ(texts, c.terms);
  }
}

TEST(AddressTermsTest, AThousandTermsAreSearchedOneMoreIsRefused) {
  std::string list;
  for (int i = 0; i < 1000; ++i) {
    list += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    // The last i, 999, is odd and so adds a comma. The list therefore ends in a separator, and the
    // address appended below becomes term 1,001 instead of running into the one before it.
    list += i % 2 ? "," : " ";
  }
  const AddressTerms thousand = read_address_terms(list);
  EXPECT_EQ(thousand.refusal, "");
  EXPECT_EQ(thousand.terms.size(), 1000u);

  const AddressTerms more = read_address_terms(list + "10.9.9.9");
  // Over the limit the whole list is refused. It is not cut to the first 1,000, which would return
  // a partial answer that looks complete.
  EXPECT_TRUE(more.terms.empty());
  EXPECT_EQ(more.refusal,
            "An address search takes at most 1,000 addresses or prefixes; "
            "this one has 1,001. Nothing was searched.");
}

}  // namespace
}  // namespace tessarin::testing
