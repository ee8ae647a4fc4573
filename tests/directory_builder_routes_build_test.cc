// Builds with the routing snapshots, read back with SQLite: the routes and
// route_lengths tables, the asn table's route counts, the summary, and
// longest-prefix matches by the console's rules on the built file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ip_prefix.h"
#include "directory_builder/build.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;
using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::TempDir;

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Db open_db(const fs::path& path) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  return Db(raw, sqlite3_close);
}

Stmt prepared(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  return Stmt(raw, sqlite3_finalize);
}

// Every row `sql` gives, its columns joined by "|".
std::vector<std::string> rows(sqlite3* db, const std::string& sql) {
  Stmt statement = prepared(db, sql);
  std::vector<std::string> result;
  while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
      if (i > 0) row += "|";
      const unsigned char* text = sqlite3_column_text(statement.get(), i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    result.push_back(row);
  }
  return result;
}

// The longest-prefix match of `term` as the console does it: probe the
// lengths in route_lengths from the longest down (from 96 for IPv4) for a
// row at (first, bits); the first length that has rows answers, with all
// its origins. "prefix|origin|peers" per origin; empty when none covers it.
std::vector<std::string> covering(sqlite3* db, const std::string& term) {
  const std::optional<IpPrefix> address = parse_ip_prefix(term);
  if (!address) {
    ADD_FAILURE() << term;
    return {};
  }
  Stmt lengths = prepared(
      db, "SELECT bits FROM route_lengths WHERE bits >= ? ORDER BY bits DESC");
  sqlite3_bind_int(lengths.get(), 1, shortest_covering_bits(address->is_v4));
  Stmt probe = prepared(db,
                        "SELECT prefix, origin, peers FROM routes "
                        "WHERE first = ? AND bits = ? ORDER BY origin");
  while (sqlite3_step(lengths.get()) == SQLITE_ROW) {
    const int bits = sqlite3_column_int(lengths.get(), 0);
    const IpPrefix prefix = prefix_of(address->first, bits);
    sqlite3_reset(probe.get());
    sqlite3_bind_blob(probe.get(), 1, prefix.first.data(), 16,
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(probe.get(), 2, bits);
    std::vector<std::string> found;
    while (sqlite3_step(probe.get()) == SQLITE_ROW) {
      found.push_back(
          std::string(reinterpret_cast<const char*>(
              sqlite3_column_text(probe.get(), 0))) +
          "|" + std::to_string(sqlite3_column_int64(probe.get(), 1)) + "|" +
          std::to_string(sqlite3_column_int64(probe.get(), 2)));
    }
    if (!found.empty()) return found;
  }
  return {};
}

BuildReport build_with_routes(const fs::path& out) {
  return build_directory(
      out,
      {{builder_fixture("asn.txt"), std::nullopt},
       {builder_fixture("riswhoisdump.IPv4.gz"), std::nullopt},
       {builder_fixture("riswhoisdump.IPv6"), std::nullopt}},
      {});
}

TEST(DirectoryBuilderRoutesBuild, WritesRoutesInKeyOrder) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  const BuildReport report = build_with_routes(out);
  EXPECT_EQ(report.routes, 12u);
  EXPECT_EQ(report.route_repeats, 2u);
  Db db = open_db(out);
  // One row per route and origin, a repeat keeping its most peers; the
  // first address as 16 bytes (IPv4 inside ::ffff:0:0/96, so before the
  // IPv6 routes) and the length in that form; the table's order is its
  // key's.
  EXPECT_EQ(
      rows(db.get(),
           "SELECT prefix, origin, peers, hex(first), bits, typeof(first) "
           "FROM routes"),
      (std::vector<std::string>{
          "1.1.1.0/24|13335|350|00000000000000000000FFFF01010100|120|blob",
          "8.8.8.0/24|15169|400|00000000000000000000FFFF08080800|120|blob",
          "38.0.0.0/8|174|300|00000000000000000000FFFF26000000|104|blob",
          "38.0.0.0/8|6939|12|00000000000000000000FFFF26000000|104|blob",
          "38.100.0.0/16|1299|10|00000000000000000000FFFF26640000|112|blob",
          "104.16.0.0/13|13335|320|00000000000000000000FFFF68100000|109|blob",
          "203.0.113.0/24|64512|50|00000000000000000000FFFFCB007100|120|blob",
          "2001:470::/32|6939|390|20010470000000000000000000000000|32|blob",
          "2001:660::/32|2200|10|20010660000000000000000000000000|32|blob",
          "2001:4860::/32|15169|380|20014860000000000000000000000000|32|blob",
          "2606:4700::/32|13335|301|26064700000000000000000000000000|32|blob",
          "2606:4700:3030::/48|13335|250|26064700303000000000000000000000|48|"
          "blob",
      }));
  EXPECT_EQ(rows(db.get(), "SELECT group_concat(bits) FROM route_lengths"),
            (std::vector<std::string>{"32,48,104,109,112,120"}));
  // Route counts per family for every row (an ASN without rows, like the
  // unallocated 64512, counts nowhere); 3320's only route is seen by 9.
  EXPECT_EQ(rows(db.get(),
                 "SELECT asn, routes_v4, routes_v6 FROM asn "
                 "WHERE routes_v4 + routes_v6 > 0 OR asn = 'AS3320'"),
            (std::vector<std::string>{"AS174|1|0", "AS1299|1|0", "AS2200|0|1",
                                      "AS3320|0|0", "AS6939|1|1", "AS13335|2|2",
                                      "AS15169|1|1"}));
  EXPECT_EQ(rows(db.get(), "SELECT sum(routes_v4), sum(routes_v6) FROM asn"),
            (std::vector<std::string>{"6|5"}));
}

TEST(DirectoryBuilderRoutesBuild, LongestPrefixMatchesOnTheBuiltFile) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  build_with_routes(out);
  Db db = open_db(out);
  struct Case {
    const char* term;
    std::vector<std::string> routes;
  } cases[] = {
      {"1.1.1.1", {"1.1.1.0/24|13335|350"}},
      // Nested: the /16 inside the /8; the /24 below it is seen by 9 peers
      // only, so its addresses fall to the /16.
      {"38.100.128.7", {"38.100.0.0/16|1299|10"}},
      {"38.100.1.1", {"38.100.0.0/16|1299|10"}},
      {"38.1.2.3", {"38.0.0.0/8|174|300", "38.0.0.0/8|6939|12"}},
      {"104.23.255.255", {"104.16.0.0/13|13335|320"}},
      {"104.24.0.0", {}},
      {"192.0.2.1", {}},  // only an AS set announces it
      {"::ffff:8.8.8.8", {"8.8.8.0/24|15169|400"}},
      {"2606:4700:3030::1", {"2606:4700:3030::/48|13335|250"}},
      {"2606:4700:ffff::1", {"2606:4700::/32|13335|301"}},
      {"2001:db8::1", {}},
      // An IPv6 route never covers IPv4 space, and the IPv6 ::/0 was seen
      // by 5 peers only.
      {"9.9.9.9", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(covering(db.get(), c.term), c.routes);
  }
  // The routes inside a prefix: one range of `first` above its length.
  const IpPrefix slash8 = *parse_ip_prefix("38.0.0.0/8");
  Stmt inside =
      prepared(db.get(),
               "SELECT prefix FROM routes WHERE first BETWEEN ? AND ? "
               "AND bits > ?");
  sqlite3_bind_blob(inside.get(), 1, slash8.first.data(), 16, SQLITE_STATIC);
  sqlite3_bind_blob(inside.get(), 2, slash8.last.data(), 16, SQLITE_STATIC);
  sqlite3_bind_int(inside.get(), 3, slash8.bits);
  ASSERT_EQ(sqlite3_step(inside.get()), SQLITE_ROW);
  EXPECT_STREQ(
      reinterpret_cast<const char*>(sqlite3_column_text(inside.get(), 0)),
      "38.100.0.0/16");
  EXPECT_EQ(sqlite3_step(inside.get()), SQLITE_DONE);
}

TEST(DirectoryBuilderRoutesBuild, SummaryCountsWhatWasLeftOut) {
  TempDir dir;
  const std::string line = summary_line(build_with_routes(dir.path() / "a.db"));
  const std::string v4 = builder_fixture("riswhoisdump.IPv4.gz").string();
  const std::string v6 = builder_fixture("riswhoisdump.IPv6").string();
  for (const std::string& part : {
           std::string(" rows written (4 reserved or unallocated ASNs left "
                       "out), 12 routes (2 repeated, the most peers kept)."),
           v4 + " [ris]: 8 routes, filled 5 rows, 2 seen by under 10 peers "
                "left out, 1 with an AS-set origin left out, 6 rejected.",
           v6 + " [ris]: 6 routes, filled 4 rows, 1 seen by under 10 peers "
                "left out, 1 with an AS-set origin left out.",
       }) {
    EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
