// Builds with VRPs, read back with SQLite: each route's RFC 6811 state in
// routes.rpki against states worked out by hand, the vrps and vrp_lengths
// tables, the asn table's valid and invalid counts, and the summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "directory_builder/build.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/fixture_db.h"
#include "tests/route_fixture.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;
using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::TempDir;

// Every row `sql` gives on `path`, columns joined by "|".
std::vector<std::string> rows(const fs::path& path, const std::string& sql) {
  return ::tessarin::testing::query_rows(path, sql);
}

// The names, the routes of riswhoisdump.rpki and the VRPs of vrps.json
// (rpki-client's form), which hold one VRP per case below.
BuildReport build_with_vrps(const fs::path& out) {
  return build_directory(out,
                         {{builder_fixture("asn.txt"), std::nullopt},
                          {builder_fixture("riswhoisdump.rpki"), std::nullopt},
                          {builder_fixture("vrps.json"), std::nullopt}},
                         {});
}

TEST(DirectoryBuilderRpkiBuild, EachRouteGetsItsStateByRfc6811) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  build_with_vrps(out);
  struct Case {
    const char* why;
    const char* prefix;
    int origin;
    const char* state;
  } cases[] = {
      // 203.0.113.0/24 max 24 AS13335 (apnic; the same again from ripe).
      {"exact match", "203.0.113.0/24", 13335, "valid"},
      // 10.0.0.0/16 max 20 AS15169.
      {"the VRP's own length", "10.0.0.0/16", 15169, "valid"},
      {"up to the maximum length", "10.0.16.0/20", 15169, "valid"},
      {"past the maximum length", "10.0.32.0/24", 15169, "invalid-length"},
      {"another origin", "10.0.64.0/24", 174, "invalid-origin"},
      // 172.16.0.0/12 max 24 AS0 alone.
      {"AS0 alone", "172.16.5.0/24", 6939, "invalid-origin"},
      {"AS0 never matches a route from AS0", "172.16.6.0/24", 0,
       "invalid-origin"},
      // 192.168.0.0/16 max 24, AS0 and AS1299.
      {"AS0 beside a matching VRP", "192.168.1.0/24", 1299, "valid"},
      {"AS0 beside another origin's VRP", "192.168.2.0/24", 3320,
       "invalid-origin"},
      // 198.51.100.0/24 max 24 AS2200 (and 198.51.100.77/24 max 25).
      {"two origins: the authorised one", "198.51.100.0/24", 2200, "valid"},
      {"two origins: the other", "198.51.100.0/24", 7018, "invalid-origin"},
      // 100.64.1.0/24 max 24 AS4134 only.
      {"a VRP inside the route covers nothing", "100.64.0.0/16", 4134,
       "not-found"},
      {"the VRP's exact prefix", "100.64.1.0/24", 4134, "valid"},
      // 2001:db8::/32 max 48 AS13335.
      {"IPv6 within the maximum length", "2001:db8:1::/48", 13335, "valid"},
      {"IPv6 past the maximum length", "2001:db8:2::/56", 13335,
       "invalid-length"},
      {"IPv6 another origin", "2001:db8::/32", 15169, "invalid-origin"},
      // ::ffff:198.18.0.0/111 max 120 AS65546: the IPv4 198.18.0.0/15 max
      // 24.
      {"an IPv4-mapped VRP covers IPv4 routes", "198.18.5.0/24", 65546,
       "valid"},
      {"past its mapped maximum length", "198.18.6.0/25", 65546,
       "invalid-length"},
      {"an IPv4-mapped route", "::ffff:198.18.7.0/120", 65550,
       "invalid-origin"},
      // ::/8 max 128 AS6939: IPv6 only, though the 16-byte form puts IPv4
      // inside it.
      {"an IPv6 VRP never covers IPv4", "9.9.9.0/24", 65551, "not-found"},
      {"inside ::/8", "0:1::/32", 6939, "valid"},
      {"no VRP near it", "3fff::/20", 13184, "not-found"},
  };
  const std::vector<std::string> got =
      rows(out, "SELECT prefix, origin, rpki FROM routes");
  ASSERT_EQ(got.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.prefix + " from AS" +
                 std::to_string(c.origin));
    EXPECT_EQ(rows(out, "SELECT rpki FROM routes WHERE prefix = '" +
                            std::string(c.prefix) +
                            "' AND origin = " + std::to_string(c.origin)),
              std::vector<std::string>{c.state});
  }
}

TEST(DirectoryBuilderRpkiBuild, WritesEachDistinctVrpOnceInKeyOrder) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  build_with_vrps(out);
  // The prefix as the source wrote it (host bits and the IPv4-mapped form
  // kept), the maximum length as its family counts it, the first trust
  // anchor of a repeated VRP; ::/8 sorts first in the 16-byte form, and
  // holds every IPv4 start in it: the enclosing length counts either family.
  EXPECT_EQ(
      rows(out,
           "SELECT prefix, asn, max_length, ta, hex(first), bits, "
           "ifnull(enclosing_bits, '-') FROM vrps"),
      (std::vector<std::string>{
          "::/8|6939|128|afrinic|00000000000000000000000000000000|8|-",
          "10.0.0.0/16|15169|20|arin|00000000000000000000FFFF0A000000|112|8",
          "100.64.1.0/24|4134|24|apnic|00000000000000000000FFFF64400100|120|8",
          "172.16.0.0/12|0|24|ripe|00000000000000000000FFFFAC100000|108|8",
          "192.168.0.0/16|0|24|ripe|00000000000000000000FFFFC0A80000|112|8",
          "192.168.0.0/16|1299|24|ripe|00000000000000000000FFFFC0A80000|112|8",
          "::ffff:198.18.0.0/111|65546|24|lacnic|"
          "00000000000000000000FFFFC6120000|111|8",
          "198.51.100.0/24|2200|24|ripe|00000000000000000000FFFFC6336400|120|8",
          "198.51.100.77/"
          "24|2200|25|ripe|00000000000000000000FFFFC6336400|120|8",
          "203.0.113.0/"
          "24|13335|24|apnic|00000000000000000000FFFFCB007100|120|8",
          "2001:db8::/32|13335|48|ripe|20010DB8000000000000000000000000|32|-",
          "2001:db8:ffff::/48|4294967295|128|arin|"
          "20010DB8FFFF00000000000000000000|48|32",
      }));
  EXPECT_EQ(rows(out, "SELECT group_concat(bits) FROM vrp_lengths"),
            (std::vector<std::string>{"8,32,48,108,111,112,120"}));
  EXPECT_EQ(rows(out,
                 "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                 "pk FROM pragma_table_info('vrps')"),
            (std::vector<std::string>{"prefix TEXT 1 0", "asn INTEGER 1 3",
                                      "max_length INTEGER 1 4", "ta TEXT 1 0",
                                      "first BLOB 1 1", "bits INTEGER 1 2",
                                      "enclosing_bits INTEGER 0 0"}));
}

TEST(DirectoryBuilderRpkiBuild, CountsValidAndInvalidRoutesPerAsn) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  build_with_vrps(out);
  // asn, routes_v4, routes_v6, routes_valid, routes_invalid: both
  // families, invalid-length and invalid-origin alike; AS0's route has no
  // row (reserved), and not-found counts on neither side.
  EXPECT_EQ(
      rows(out,
           "SELECT asn, routes_v4, routes_v6, routes_valid, "
           "routes_invalid FROM asn WHERE routes_v4 + routes_v6 > 0"),
      (std::vector<std::string>{
          "AS174|1|0|0|1", "AS1299|1|0|1|0", "AS2200|1|0|1|0", "AS3320|1|0|0|1",
          "AS4134|2|0|1|0", "AS6939|1|1|1|1", "AS7018|1|0|0|1",
          "AS13184|0|1|0|0", "AS13335|1|2|2|1", "AS15169|3|1|2|2",
          "AS65546|2|0|1|1", "AS65550|1|0|0|1", "AS65551|1|0|0|0"}));
  EXPECT_EQ(rows(out,
                 "SELECT name || ' ' || type || ' ' || \"notnull\" FROM "
                 "pragma_table_info('asn') WHERE cid >= 4"),
            (std::vector<std::string>{
                "routes_v4 INTEGER 1", "routes_v6 INTEGER 1",
                "routes_valid INTEGER 1", "routes_invalid INTEGER 1"}));
}

TEST(DirectoryBuilderRpkiBuild, WithoutVrpsOrWithoutRoutes) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::vector<std::string> tables;
    std::vector<std::string> states;  // DISTINCT routes.rpki, typed
    std::vector<std::string> counts;  // sums of routes_valid, _invalid
  } cases[] = {
      {"routes alone",
       {"asn.txt", "riswhoisdump.rpki"},
       {"asn", "asn_by_asn", "route_lengths", "routes", "routes_by_origin"},
       {"null"},
       {"0|0"}},
      {"VRPs alone",
       {"asn.txt", "vrps.csv"},
       {"asn", "asn_by_asn", "vrp_lengths", "vrps"},
       {},
       {"0|0"}},
      {"both",
       {"asn.txt", "vrps.csv", "riswhoisdump.rpki"},
       {"asn", "asn_by_asn", "route_lengths", "routes", "routes_by_origin",
        "vrp_lengths", "vrps"},
       {"text"},
       // 9 valid, and 9 of the 10 invalid: AS0 has no row.
       {"9|9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / (std::string(c.name) + ".db");
    std::vector<SourceFile> sources;
    for (const char* file : c.files) {
      sources.push_back({builder_fixture(file), std::nullopt});
    }
    const BuildReport report = build_directory(out, sources, {});
    EXPECT_EQ(rows(out, "SELECT name FROM sqlite_schema ORDER BY name"),
              c.tables);
    if (report.has_routes) {
      EXPECT_EQ(rows(out, "SELECT DISTINCT typeof(rpki) FROM routes"),
                c.states);
    }
    EXPECT_EQ(rows(out,
                   "SELECT sum(routes_valid), sum(routes_invalid) "
                   "FROM asn"),
              c.counts);
  }
}

TEST(DirectoryBuilderRpkiBuild, SummaryCountsVrpsAndStates) {
  TempDir dir;
  const BuildReport report = build_with_vrps(dir.path() / "a.db");
  EXPECT_TRUE(report.has_vrps);
  EXPECT_EQ(report.vrps, 12u);
  EXPECT_EQ(report.vrps_read, 13u);
  EXPECT_EQ(report.vrps_rejected, 8u);
  EXPECT_EQ(report.vrp_repeats, 1u);
  const std::string line = summary_line(report);
  const std::string vrps = builder_fixture("vrps.json").string();
  for (const std::string& part : {
           std::string(", 22 routes, 12 VRPs (21 read, 8 malformed skipped, 1 "
                       "repeated, the first trust anchor kept)."),
           std::string(" Route origin validation: 9 valid, 3 invalid-length, "
                       "7 invalid-origin, 3 not-found."),
           vrps + " [rpki]: 13 VRPs, filled 7 rows, 8 rejected.",
       }) {
    EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
  }
}

// The console's tests write their directories with tests/route_fixture.h;
// given the built file's routes and VRPs, it must give every route the state
// the builder gave it.
TEST(DirectoryBuilderRpkiBuild, RouteFixtureValidatesAsTheBuilderDoes) {
  TempDir dir;
  const fs::path built = dir.path() / "built.db";
  build_with_vrps(built);
  std::vector<::tessarin::testing::RouteLine> routes;
  for (const std::string& row :
       rows(built, "SELECT origin, peers, prefix FROM routes")) {
    const size_t bar = row.find('|'), second = row.find('|', bar + 1);
    routes.push_back({std::stoll(row.substr(0, bar)), row.substr(second + 1),
                      std::stoll(row.substr(bar + 1, second - bar - 1))});
  }
  std::vector<::tessarin::testing::VrpLine> vrps;
  for (const std::string& row :
       rows(built, "SELECT asn, max_length, ta, prefix FROM vrps")) {
    const size_t first = row.find('|'), second = row.find('|', first + 1),
                 third = row.find('|', second + 1);
    vrps.push_back({std::stoll(row.substr(0, first)), row.substr(third + 1),
                    std::stoi(row.substr(first + 1, second - first - 1)),
                    row.substr(second + 1, third - second - 1)});
  }
  ASSERT_EQ(routes.size(), 22u);
  ASSERT_EQ(vrps.size(), 12u);
  const fs::path written = dir.path() / "written.db";
  ::tessarin::testing::run_sql(written, "CREATE TABLE asn (asn TEXT);");
  ::tessarin::testing::write_routes(written, routes);
  ::tessarin::testing::write_vrps(written, vrps);
  for (const char* sql :
       {"SELECT prefix, origin, peers, hex(first), bits, rpki FROM routes",
        "SELECT prefix, asn, max_length, ta, hex(first), bits, enclosing_bits "
        "FROM vrps",
        "SELECT bits FROM vrp_lengths"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(rows(written, sql), rows(built, sql));
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
