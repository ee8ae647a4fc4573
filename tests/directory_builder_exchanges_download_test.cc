// tessarin-directory --download of PeeringDB's four exchange listings from
// the tests' local HTTPS mirror: the tables built from them, each recorded
// and credited, asked for with the API key, and built again offline from
// the cache alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/console_process.h"
#include "tests/directory_builder_download_mirror.h"
#include "tests/directory_builder_download_support.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

const char* const kListings[] = {"ix", "ixlan", "ixpfx", "netixlan"};

void expect_exchange_tables(const fs::path& db) {
  EXPECT_EQ(query_rows(db, "SELECT * FROM exchanges"),
            (std::vector<std::string>{"1|Example-IX|Frankfurt|DE",
                                      "2|Second-IX|Amsterdam|NL"}));
  EXPECT_EQ(query_rows(db,
                       "SELECT prefix, bits, exchange, lan FROM "
                       "exchange_prefixes"),
            (std::vector<std::string>{"192.0.2.0/24|120|1|11",
                                      "198.51.100.0/24|120|2|21",
                                      "2001:db8:11::/64|64|1|11"}));
  EXPECT_EQ(
      query_rows(db,
                 "SELECT address, exchange, lan, asn, speed, "
                 "route_server, operational FROM exchange_ports"),
      (std::vector<std::string>{"192.0.2.10|1|11|13335|100000|1|1",
                                "198.51.100.20|2|21|15169|10000|0|0",
                                "198.51.100.30|2|21|13335|100000|1|1",
                                "2001:db8:11::10|1|11|13335|100000|1|1"}));
  EXPECT_EQ(
      query_rows(db, "SELECT asn, exchanges FROM asn WHERE exchanges > 0"),
      (std::vector<std::string>{"AS13335|2", "AS15169|1"}));
}

TEST(DirectoryBuilderExchangesDownload, FetchesTheFourListingsAndBuilds) {
  TempDir dir;
  SourceMirror mirror;
  const std::string key = "t3st-k3y-ix";
  const std::vector<std::string> args = mirror.args(dir.path() / "cache");
  const DownloadRun run =
      run_download(dir.path(), args, {"PEERINGDB_API_KEY=" + key});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path db = dir.path() / "asn.db";
  expect_exchange_tables(db);

  for (const char* listing : kListings) {
    SCOPED_TRACE(listing);
    // Appended: GCC 12 warns falsely (-Wrestrict) about "literal" +
    // std::string.
    const std::string path = std::string("/").append(listing).append(".json");
    const std::string name = std::string("peeringdb-").append(listing);
    const std::vector<SourceMirror::Seen> seen = mirror.requests(path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, 200);
    EXPECT_EQ(seen[0].authorization, "Api-Key " + key);
    EXPECT_NE(run.out.find("  " + name + ": downloaded "), std::string::npos)
        << run.out;
    // Recorded with where it came from and PeeringDB's terms.
    const std::vector<std::string> row = query_rows(
        db, "SELECT url, licence FROM directory_sources WHERE name = '" + name +
                "'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_TRUE(row[0].starts_with(mirror.url(path) + "|Data from PeeringDB"))
        << row[0];
    EXPECT_NE(row[0].find("PeeringDB Acceptable Use Policy"),
              std::string::npos);
  }
  EXPECT_NE(run.out.find(", 2 exchanges, 3 LAN prefixes, 4 port addresses "
                         "(0 malformed, 0 naming a missing exchange or LAN, 0 "
                         "outside"),
            std::string::npos)
      << run.out;

  // Offline, from the cached copies alone, to a new file.
  mirror.forget_requests();
  std::vector<std::string> offline = args;
  offline.insert(offline.end(), {"--offline", "--out", "again.db"});
  const DownloadRun again = run_download(dir.path(), offline);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(mirror.requests().empty());
  expect_exchange_tables(dir.path() / "again.db");
}

TEST(DirectoryBuilderExchangesDownload, OnlyTheNamedListingsWithSource) {
  // A listing pointed elsewhere is fetched from there.
  TempDir dir;
  SourceMirror mirror;
  mirror.set_body("/elsewhere/netixlan", mirror.body("/netixlan.json"));
  std::vector<std::string> args = mirror.args(dir.path() / "cache");
  args.insert(args.end(), {"--source", "peeringdb-netixlan=" +
                                           mirror.url("/elsewhere/netixlan")});
  const DownloadRun run = run_download(dir.path(), args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(mirror.requests("/netixlan.json").empty());
  ASSERT_EQ(mirror.requests("/elsewhere/netixlan").size(), 1u);
  expect_exchange_tables(dir.path() / "asn.db");
}

}  // namespace
}  // namespace tessarin::testing
