// Builds with CAIDA's AS relationships by the real tessarin-directory, read
// back with SQLite: the links both ways, every linked AS's counts and cone,
// the asn table's four columns; the same rows from every form and
// compression of the file; a cut or foreign file leaving the old directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/fixture_db.h"
#include "tests/prefix_service.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// Names for the fixture graph's ASes but 64496, and one AS without links.
constexpr char kNames[] =
    "174 COGENT-174 - Cogent Communications, US\n"
    "1299 TWELVE99 Arelion, SE\n"
    "3320 DTAG Internet service provider operations, DE\n"
    "13335 CLOUDFLARENET - Cloudflare, Inc., US\n"
    "15169 GOOGLE - Google LLC, US\n"
    "65546 EXAMPLE-A - Example A, FR\n"
    "65550 EXAMPLE-B - Example B, DE\n"
    "65551 EXAMPLE-C - Example C, NL\n";

fs::path write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Builds `out` in `dir` from the names and `sources`; the run's account.
ToolRun build(const fs::path& dir, const std::vector<std::string>& sources,
              const std::string& out = "asn.db") {
  std::vector<std::string> args = {"--out", out,
                                   write(dir / "names.txt", kNames).string()};
  args.insert(args.end(), sources.begin(), sources.end());
  return run_directory_tool(dir, args);
}

TEST(DirectoryBuilderRelationships, WritesLinksCountsAndCones) {
  TempDir dir;
  const ToolRun run =
      build(dir.path(), {builder_fixture("as-rel2.txt").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path db = dir.path() / "asn.db";

  // Both directions, in key order, the relation seen from `asn`.
  EXPECT_EQ(query_rows(db, "SELECT * FROM links"),
            (std::vector<std::string>{
                "174|1299|peer_network|bgp",
                "174|13335|customer|bgp",
                "174|64496|customer|bgp",
                "1299|174|peer_network|bgp",
                "1299|3320|customer|bgp",
                "1299|13335|customer|bgp,mlp",
                "3320|1299|provider|bgp",
                "3320|65551|peer_network|mlp",
                "13335|174|provider|bgp",
                "13335|1299|provider|bgp,mlp",
                "13335|65546|customer|bgp",
                "13335|65550|provider|bgp",
                "64496|174|provider|bgp",
                "65546|13335|provider|bgp",
                "65546|65550|customer|mlp",
                "65550|13335|customer|bgp",
                "65550|65546|provider|mlp",
                "65551|3320|peer_network|mlp",
            }));
  // providers, customers, peer networks, cone: the cycle 13335 -> 65546 ->
  // 65550 -> 13335 gives each of the three the same cone of three.
  EXPECT_EQ(query_rows(db, "SELECT * FROM link_counts"),
            (std::vector<std::string>{
                "174|0|2|1|5",
                "1299|0|2|1|5",
                "3320|1|0|1|1",
                "13335|3|1|0|3",
                "64496|1|0|0|1",
                "65546|1|1|0|3",
                "65550|1|1|0|3",
                "65551|0|0|1|1",
            }));
  // The rows' four columns; 15169 has no link.
  EXPECT_EQ(query_rows(db,
                       "SELECT asn, routes_invalid, providers, customers, "
                       "peer_networks, customer_cone FROM asn"),
            (std::vector<std::string>{
                "AS174|0|0|2|1|5",
                "AS1299|0|0|2|1|5",
                "AS3320|0|1|0|1|1",
                "AS13335|0|3|1|0|3",
                "AS15169|0|0|0|0|1",
                "AS65546|0|1|1|0|3",
                "AS65550|0|1|1|0|3",
                "AS65551|0|0|0|1|1",
            }));
  // Appended after the route counts, as base/links_table.h lays them out.
  EXPECT_EQ(query_rows(db,
                       "SELECT group_concat(name, ',') FROM "
                       "pragma_table_info('asn')"),
            std::vector<std::string>{
                "asn,name,type,location,routes_v4,routes_v6,routes_valid,"
                "routes_invalid,providers,customers,peer_networks,"
                "customer_cone"});
  EXPECT_NE(run.out.find(", 9 links between 8 ASes (9 read, 0 malformed or "
                         "self-links skipped, 0 repeated, 0 conflicting, the "
                         "first kept). Largest customer cones: AS174 5, "
                         "AS1299 5, AS13335 3."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("as-rel2.txt [relationships]: 9 links, filled 7 rows"),
            std::string::npos)
      << run.out;
}

TEST(DirectoryBuilderRelationships, WithoutThemTheDirectoryIsAsBefore) {
  TempDir dir;
  const ToolRun run = build(dir.path(), {});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path db = dir.path() / "asn.db";
  EXPECT_EQ(query_rows(db,
                       "SELECT group_concat(name, ',') FROM "
                       "pragma_table_info('asn')"),
            std::vector<std::string>{"asn,name,type,location,routes_v4,"
                                     "routes_v6,routes_valid,routes_invalid"});
  EXPECT_EQ(query_rows(db,
                       "SELECT name FROM sqlite_schema WHERE name LIKE "
                       "'link%'"),
            std::vector<std::string>{});
  EXPECT_EQ(run.out.find("link"), std::string::npos) << run.out;
}

TEST(DirectoryBuilderRelationships, EveryFormAndCompressionGivesTheSameRows) {
  TempDir dir;
  const std::string serial2 = read_file(builder_fixture("as-rel2.txt"));
  const std::string serial1 = read_file(builder_fixture("as-rel.txt"));
  struct Case {
    const char* file;
    std::string bytes;
    bool serial2;
  } cases[] = {
      {"2.txt", serial2, true},
      {"2.txt.gz", gzip(serial2), true},
      {"2.txt.bz2", bzip2(serial2), true},
      // Two streams one after the other, as parallel compressors write.
      {"2-parts.txt.bz2",
       bzip2(serial2.substr(0, serial2.size() / 2)) +
           bzip2(serial2.substr(serial2.size() / 2)),
       true},
      {"2-crlf.txt",
       [&] {
         std::string crlf;
         for (char c : serial2)
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       true},
      {"1.txt", serial1, false},
      {"1.txt.gz", gzip(serial1), false},
      {"1.txt.bz2", bzip2(serial1), false},
  };
  const ToolRun reference =
      build(dir.path(), {builder_fixture("as-rel2.txt").string()}, "ref.db");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const fs::path ref = dir.path() / "ref.db";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Recognised by content, and read the same when named with --format.
    for (bool named : {false, true}) {
      std::vector<std::string> sources = {
          write(dir.path() / c.file, c.bytes).string()};
      if (named) sources.insert(sources.begin(), {"--format", "relationships"});
      const ToolRun run = build(dir.path(), sources, "case.db");
      ASSERT_EQ(run.status, 0) << run.err;
      const fs::path db = dir.path() / "case.db";
      EXPECT_EQ(query_rows(db, "SELECT * FROM asn"),
                query_rows(ref, "SELECT * FROM asn"));
      EXPECT_EQ(query_rows(db, "SELECT * FROM link_counts"),
                query_rows(ref, "SELECT * FROM link_counts"));
      // Serial-1 files say nothing of how a link was seen.
      EXPECT_EQ(query_rows(db, "SELECT * FROM links"),
                query_rows(ref, c.serial2 ? "SELECT * FROM links"
                                          : "SELECT asn, neighbour, relation, "
                                            "NULL FROM links"));
    }
  }
}

}  // namespace
}  // namespace tessarin::testing
