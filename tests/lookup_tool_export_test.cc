// tessarin-lookup against the console's address export on the same
// directory file and the same terms: the same bytes, record for record, so
// that a file from either can be joined with the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lookup_tool/origin_tails.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/in_process_console.h"
#include "tests/lookup_tool_process.h"
#include "tests/peering_lan_fixture.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// Origins in every stored form, one with a row twice over (the first
// kept), several the directory lacks; routes with two origins, more
// specifics inside more specifics, IPv6 beside IPv4.
constexpr char kRows[] = R"sql(
  CREATE TABLE asn (asn, name, type, location, routes_v4, routes_v6);
  INSERT INTO asn VALUES
    ('AS64496', 'Doc Net', 'NSP', 'NL', 3, 0),
    ('as64497', 'Holder, "Big" Ltd.', 'Content', 'US', 1, 0),
    (64498, 'Hijacker', NULL, '', 1, 0),
    ('64500', 'Shared <One>', 'NSP', 'JP', 1, 1),
    ('AS64520', 'Six Net', 'NSP', 'SE', 0, 2),
    (64530.0, 'Real Number', 'NSP', 'DE', 1, 0);
)sql";

const std::vector<RouteLine> kRoutes = {
    {64496, "192.0.2.0/24", 100},
    {64496, "192.0.2.128/25", 90},
    {64496, "192.0.2.192/26", 15},
    {64497, "198.51.100.0/24", 200},
    {64498, "198.51.100.0/24", 30},
    {64499, "203.0.113.0/24", 40},
    {64500, "100.64.0.0/10", 50},
    {64500, "2001:db8:ff::/48", 11},
    {64501, "10.1.0.0/16", 60},
    {64502, "10.1.0.0/16", 61},
    {64520, "2001:db8::/32", 400},
    {64521, "2001:db8:1::/48", 80},
    {64520, "2001:db8:1:8000::/49", 12},
    {64530, "172.16.0.0/12", 70},
    {64531, "0.0.0.0/0", 300},
    {64532, "::/0", 20},
    {64533, "2400::/12", 25},
    {64534, "1.2.3.4/32", 9},
};

const std::vector<VrpLine> kVrps = {
    {64496, "192.0.2.0/22", 24, "ripe"},
    {64497, "198.51.100.0/24", 24, "arin"},
    {0, "203.0.113.0/24", 24, "apnic"},
    {64520, "2001:db8::/32", 48, "apnic"},
    {64530, "172.16.0.0/12", 12, "ripe"},
};

const std::vector<std::string> kTerms = {
    "192.0.2.7",
    "192.0.2.200",
    "192.0.2.0/24",
    "192.0.2.0/23",
    "192.0.2.128/25",
    "198.51.100.77",
    "203.0.113.5/32",
    "10.1.2.3",
    "10.0.0.0/8",
    "100.100.1.1",
    "172.16.5.5",
    "8.8.8.8",
    "1.2.3.4",
    "0.0.0.0/0",
    "::ffff:198.51.100.7",
    "::ffff:10.1.0.0/112",
    "::ffff:0:0/96",
    "2001:db8::1",
    "2001:db8:1:8000::9",
    "2001:db8::/32",
    "2001:db8:0:1::/64",
    "2001:db8:ff::1",
    "2400:1::1",
    "2a00::1",
    "::/0",
    "::1",
    "::/8",
    "3fff::/16",
    "192.0.2.7",
    "192.0.2.255/24",
};

// The console's export of `terms` on directory `file`, and the tool's
// answer to the same terms, one a line, after `comment_bytes` of comments;
// returns the tool's answer.
std::string expect_same_records(const fs::path& dir,
                                const std::vector<std::string>& terms,
                                size_t comment_bytes = 0) {
  std::string list;
  std::string lines;
  while (lines.size() < comment_bytes)
    lines += "# " + std::string(77, '-') + '\n';
  for (const std::string& term : terms) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive)
    // on some concatenations of temporaries.
    if (!list.empty()) list += ' ';
    list += term;
    lines += term;
    lines += '\n';
  }
  Settings settings;
  settings.db_file = (dir / "asn.db").string();
  InProcessConsole console(settings);
  const HttpReply exported =
      post_search(console.port(), "/export_csv", list, "IP");
  EXPECT_EQ(exported.status, 200) << exported.body;
  std::ofstream(dir / "terms.txt") << lines;
  const LookupToolRun run = run_lookup_tool(dir, {"terms.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, exported.body);
  // Both files hold something to compare beyond the header.
  EXPECT_GT(std::count(run.out.begin(), run.out.end(), '\n'),
            static_cast<long>(terms.size()));
  return run.out;
}

TEST(LookupToolExport, SameBytesAsTheConsoleExport) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> write;
  } cases[] = {
      {"VRPs, index on asn",
       [](const fs::path& file) {
         run_sql(file, kRows);
         write_routes(file, kRoutes);
         write_vrps(file, kVrps);
       }},
      {"peer counts at and past what a route keeps in one word",
       [](const fs::path& file) {
         run_sql(file, kRows);
         std::vector<RouteLine> routes = kRoutes;
         routes.push_back({64496, "198.18.0.0/15", INT64_MAX});
         routes.push_back({64497, "198.18.0.0/15", int64_t{1} << 47});
         routes.push_back({64498, "198.18.0.0/15", (int64_t{1} << 47) - 1});
         write_routes(file, routes);
         write_vrps(file, kVrps);
       }},
      {"no VRPs, no index on asn: rows found by rowid",
       [](const fs::path& file) {
         run_sql(file, kRows);
         write_routes(file, kRoutes, {true, false});
       }},
      {"no route_lengths table, rows without rowids",
       [](const fs::path& file) {
         run_sql(file,
                 "CREATE TABLE asn (asn PRIMARY KEY, name, type, location, "
                 "routes_v4, routes_v6) WITHOUT ROWID;"
                 "INSERT INTO asn VALUES ('AS64496', 'Doc Net', 'NSP', 'NL', "
                 "3, 0), ('AS64520', 'Six Net', 'NSP', 'SE', 0, 2);");
         write_routes(file, kRoutes, {false, false});
         write_vrps(file, kVrps);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.write(dir.path() / "asn.db");
    expect_same_records(dir.path(), kTerms);
  }
}

TEST(LookupToolExport, SameBytesWithPeeringLans) {
  // A LAN that is also routed, one inside a route, LANs inside LANs, two
  // LANs on one prefix, a port of two members and one of a member without
  // a row, a member the routes name too.
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  run_sql(file, kRows);
  write_routes(file, kRoutes);
  write_vrps(file, kVrps);
  write_exchanges(
      file,
      {{1, "Example-IX", "Frankfurt", "DE"},
       {2, "Comma, \"IX\"", "Amsterdam", "NL"},
       {3, "Six-IX", "", ""}},
      {{"203.0.113.0/24", 10, 1},
       {"2001:db8:ff:1::/64", 10, 1},
       {"198.18.0.0/24", 20, 2},
       {"198.18.1.0/24", 21, 2},
       {"198.18.1.128/25", 30, 3},
       {"198.18.1.128/25", 29, 2},
       {"198.18.1.192/26", 32, 3},
       {"2001:7f8::/64", 31, 3},
       // Wider than the blocks the tool tells most addresses apart by.
       {"100.64.0.0/10", 40, 1},
       {"2a00::/32", 41, 3}},
      {{"203.0.113.5", 10, 1, 64496, 100000, true, true},
       {"2001:db8:ff:1::5", 10, 1, 64520},
       {"198.18.0.9", 20, 2, 64540},
       {"198.18.1.130", 29, 2, 64498},
       {"198.18.1.130", 30, 3, 64497, 400000, false, false},
       {"198.18.1.130", 30, 3, 64496},
       {"198.18.1.200", 32, 3, 64500},
       {"2001:7f8::20", 31, 3, 64520, 1000, true, true}});
  std::vector<std::string> terms = kTerms;
  for (const char* term :
       {"203.0.113.5",     "203.0.113.6",      "203.0.113.0/24",
        "203.0.113.5/32",  "198.18.0.9",       "::ffff:198.18.0.9",
        "198.18.1.130",    "198.18.1.131",     "198.18.1.200",
        "198.18.1.200/32", "198.18.1.5",       "198.18.0.0/23",
        "198.18.1.0/24",   "198.18.1.128/25",  "198.18.1.128/26",
        "198.18.0.0/15",   "2001:db8:ff:1::5", "2001:db8:ff::/48",
        "2001:7f8::20",    "2001:7f8::/32",    "2001:7f8::/64",
        "2001:7f8::/65",   "203.0.0.1",        "100.127.255.255",
        "100.128.0.0",     "2a00:0:ffff::1",   "2a00:1::1"}) {
    terms.push_back(term);
  }
  const std::string records = expect_same_records(dir.path(), terms);
  // The LANs' records are there to compare: the nested LAN's port with its
  // three members, and the lower LAN id of the two on one prefix.
  EXPECT_NE(records.find("198.18.1.130,198.18.1.128/25,,,\"Comma, \"\"IX\"\"\","
                         "64498,Hijacker,,,1,0\r\n"),
            std::string::npos)
      << records;
  EXPECT_NE(records.find("198.18.0.0/15,198.18.1.192/26,,,Six-IX,,,,,,\r\n"),
            std::string::npos);
}

TEST(LookupToolExport, SameBytesWhenMostOriginsAreReadAtOnce) {
  // More origins than the tool reads one by one before it reads the rest
  // of the table at once; every other one has a row, in turns of forms.
  const int origins =
      3 * static_cast<int>(lookup_tool::OriginTails::kRowsReadAlone) / 2;
  // And with an input so large that the tool reads the table at the start.
  for (const auto& [indexed, comment_bytes] :
       {std::pair<bool, size_t>{true, 0},
        {false, 0},
        {true, lookup_tool::OriginTails::kInputBytesToReadAll},
        {false, lookup_tool::OriginTails::kInputBytesToReadAll}}) {
    SCOPED_TRACE(indexed ? "index on asn" : "no index");
    SCOPED_TRACE(comment_bytes);
    TempDir dir;
    const fs::path file = dir.path() / "asn.db";
    std::string rows = "CREATE TABLE asn (asn, name, type, location); BEGIN;";
    for (int i = 0; i < origins; i += 2) {
      const std::string asn = std::to_string(70000 + i);
      const char* const forms[][2] = {{"'AS", "'"}, {"", ""}, {"'", "'"}};
      const auto& form = forms[i / 2 % 3];
      rows += "INSERT INTO asn VALUES (";
      rows.append(form[0]).append(asn).append(form[1]);
      rows.append(", 'Net ").append(asn).append("', 'NSP', 'FI');");
    }
    run_sql(file, rows + "COMMIT;");
    write_routes(file, host_routes(origins, 70000, origins, 40),
                 {true, indexed});
    expect_same_records(dir.path(),
                        {"10.0.0.5", "10.0.0.0/8", "10.0.1.0/24", "10.0.0.5"},
                        comment_bytes);
  }
}

TEST(LookupToolExport, ARowThatIsNotUtf8EndsTheRunWhenItsOriginIsMet) {
  // More origins than are read one by one, every other with a row, and one
  // row the console cannot read, met after the whole table is read:
  // neither that reading nor an origin without a row may pass over it.
  const int origins =
      3 * static_cast<int>(lookup_tool::OriginTails::kRowsReadAlone) / 2;
  const int64_t unreadable = 70000 + origins - 2;
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  std::string rows = "CREATE TABLE asn (asn, name, type, location); BEGIN;";
  for (int i = 0; i < origins; i += 2) {
    const std::string asn = std::to_string(70000 + i);
    rows += "INSERT INTO asn VALUES ('AS" + asn + "', " +
            (70000 + i == unreadable ? std::string("CAST(x'ff' AS TEXT)")
                                     : "'Net " + asn + "'") +
            ", 'NSP', 'FI');";
  }
  run_sql(file, rows + "COMMIT;");
  write_routes(file, host_routes(origins, 70000, origins, 40));
  for (const size_t comment_bytes :
       {size_t{0}, lookup_tool::OriginTails::kInputBytesToReadAll}) {
    SCOPED_TRACE(comment_bytes);
    std::string lines;
    while (lines.size() < comment_bytes) lines += "# comment\n";
    std::ofstream(dir.path() / "terms.txt") << lines << "10.0.0.0/8\n";
    const LookupToolRun run = run_lookup_tool(dir.path(), {"terms.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("not valid UTF-8"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tessarin::testing
