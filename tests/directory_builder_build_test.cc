// Whole builds from the fixture files, read back through the console's own
// search: the table they produce, the account they give, what a failed or
// interrupted build leaves behind, and a reader searching while the file is
// rebuilt under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "directory_builder/atomic_writer.h"
#include "directory_builder/build.h"
#include "lookups/directory.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/fixture_db.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;
using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::read_file;
using ::tessarin::testing::run_sql;
using ::tessarin::testing::TempDir;

// The formats are left unset, so the build has to tell them from the files themselves. The order
// matters to the tests that use this list: the summary text and its sample of rejections name the
// sources in this order.
std::vector<SourceFile> all_fixtures() {
  return {{builder_fixture("asn.txt"), std::nullopt},
          {builder_fixture("net.json"), std::nullopt},
          {builder_fixture("asn-ipv4.csv"), std::nullopt},
          {builder_fixture("asn-ipv6.csv"), std::nullopt}};
}

// Every row of the directory at `path` as "asn|name|type|location" (the
// merged columns; the route counts are read apart); a value that is not
// text shows as <not text>.
std::vector<std::string> table(const fs::path& path) {
  std::vector<std::string> rows;
  // The empty search term matches the whole table, so the rows come through the same code path the
  // console uses, in the order the console would show them.
  for (const DirectoryRow& row : query_database("", "ASN", path.string())) {
    std::string text;
    // The cap of four drops the route count columns, which are numbers, and also keeps a shorter
    // row from being read past its end.
    for (size_t i = 0; i < std::min<size_t>(row.size(), 4); ++i) {
      if (i > 0) text += "|";
      // get_if gives null for a value of another type instead of throwing as get would. A column
      // that came back as a number therefore shows up as a readable mismatch in the compared rows.
      const auto* value = std::get_if<std::string>(&row[i]);
      text += value ? *value : "<not text>";
    }
    rows.push_back(text);
  }
  return rows;
}

// The names in a folder, to see that nothing was left behind.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator does not descend, so a subfolder counts as one name. Its order is unspecified,
  // which is why the names are sorted before tests compare them with a fixed list.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The main merge test. It checks the finished rows, then the console's searches over them, then
// the report that build_directory returned, whose numbers must agree with the rows.
TEST(DirectoryBuilderBuild, FixturesMakeTheMergedTable) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  const BuildReport report = build_directory(out, all_fixtures(), {});

  // The rows come in numeric order: AS174 stands before AS1299, where plain text order would turn
  // them round. AS13335 shows the merge: from the IPv6 file alone its name is "Cloudflare, Inc.",
  // but with all four sources it is "Cloudflare" and gains a type and a country.
  EXPECT_EQ(table(out),
            (std::vector<std::string>{
                "AS1|LVLT-1 - Level 3 Parent, LLC||US",
                "AS2|UDEL-DCN - University of Delaware||US",
                "AS174|COGENT-174 - Cogent Communications, Inc.||US",
                "AS1299|Arelion (f/k/a Telia Carrier)||SE",
                "AS2200|RENATER||FR",
                "AS2500|WIDE Project||",
                "AS2519|ARTERIA Networks Corporation||",
                "AS3320|Deutsche Telekom AG|Cable/DSL/ISP, NSP|DE",
                "AS3356|Level 3 Parent, LLC||",
                "AS4134|CHINANET-BACKBONE No.31,Jin-rong Street||CN",
                "AS6147|Telefonica del Peru S.A.A.||PE",
                "AS6695|DE-CIX Frankfurt Route Servers|Route Server|",
                "AS6939|Hurricane Electric LLC|NSP|US",
                "AS7018|AT&T|NSP|US",
                "AS13184|TELEFONICA-DE Telef\xC3\xB3nica Germany GmbH & Co. "
                "OHG||DE",
                "AS13335|Cloudflare|Content|US",
                "AS15169|Google LLC|Content|US",
                "AS38803|Gtelecom Pty Ltd||",
                "AS64500|Caf\xC3\xA9 Latin-1 Networks||",
                "AS65546|EXAMPLE-UTF8 - Soci\xC3\xA9t\xC3\xA9 Exemple||FR",
                "AS65550|EXAMPLE-LOWER - Example Lower Case||DE",
                "AS65551|EXAMPLE-NOCOUNTRY - Example Unknown Country||",
                "AS201907|LLC \"SPUTNIK\"||",
                "AS266522|Realnet Telecomunicacoes e Multimidia "
                "ltda\xE2\x80\x8F||",
                "AS267578|WILLIAN MENDES DE OLIVEIRA \xC2\xAD ME||",
            }));
  // The console's searches by both spellings of an ASN find the row.
  for (const char* term : {"13335", "AS13335", "as13335"}) {
    SCOPED_TRACE(term);
    const auto rows = query_database(term, "ASN", out.string());
    // This is an ASSERT because the next check indexes rows[0], which must not be touched when the
    // search found nothing.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), "AS13335");
  }
  // ZZ must not reach the table as a location; a row without a known country has an empty one
  // instead. The Content search below finds exactly AS13335 and AS15169.
  EXPECT_TRUE(query_database("ZZ", "Location", out.string()).empty());
  EXPECT_EQ(query_database("Content", "Type", out.string()).size(), 2u);

  const std::string ripe = builder_fixture("asn.txt").string();
  const std::string pdb = builder_fixture("net.json").string();
  const std::string v4 = builder_fixture("asn-ipv4.csv").string();
  const std::string v6 = builder_fixture("asn-ipv6.csv").string();
  // The filled counts, 16 + 8 + 7 + 1 = 32, exceed the 25 rows because several sources can fill
  // one row. The rejections add up to 5 + 5 + 3 = 13, of which the text spells out the first three
  // and counts the other 10.
  EXPECT_EQ(summary_line(report),
            out.string() +
                ": 25 rows written (4 reserved or unallocated ASNs left "
                "out). " +
                ripe +
                " [ripe]: 21 records, filled 16 rows, 1 repeated (the later "
                "kept), 5 rejected. " +
                pdb +
                " [peeringdb]: 10 records, filled 8 rows, 1 repeated (the "
                "later kept), 5 rejected. " +
                v4 + " [iplocation]: 11 records, filled 7 rows, 3 rejected. " +
                v6 + " [iplocation]: 3 records, filled 1 row. Rejected: " +
                ripe + " line 24: does not start with an AS number; " + ripe +
                " line 25: AS number 4294967296 is out of range; " + ripe +
                " line 26: no \", CC\" country at the end; and 10 more.");
}

TEST(DirectoryBuilderBuild, TableHasTheConsolesColumnsAsText) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  // One small source without any routing data is enough here, since the test is about the table's
  // shape and its default values rather than about merging.
  build_directory(out, {{builder_fixture("asn-ipv6.csv"), std::nullopt}}, {});
  EXPECT_EQ(table(out), (std::vector<std::string>{
                            "AS2500|WIDE Project||",
                            "AS6939|Hurricane Electric LLC||",
                            "AS13335|Cloudflare, Inc.||",
                        }));
  // The four columns the console reads, in its order, each declared as text
  // so that no value is ever turned into a number; then the route counts
  // and the valid and invalid ones, 0 without a routing snapshot, which
  // also means no routes table. The
  // index serves the console's lookups of an origin's row.
  EXPECT_EQ(
      testing::query_rows(out,
                          "SELECT name || ' ' || type || ' ' || \"notnull\" "
                          "FROM pragma_table_info('asn')"),
      (std::vector<std::string>{"asn TEXT 1", "name TEXT 1", "type TEXT 1",
                                "location TEXT 1", "routes_v4 INTEGER 1",
                                "routes_v6 INTEGER 1", "routes_valid INTEGER 1",
                                "routes_invalid INTEGER 1"}));
  // sqlite_schema lists tables and indexes alike, so an exact match on two names shows both that
  // the index exists and that nothing else was created.
  EXPECT_EQ(testing::query_rows(out, "SELECT name FROM sqlite_schema"),
            (std::vector<std::string>{"asn", "asn_by_asn"}));
  // DISTINCT folds rows with equal text into one, so the single result means that all rows hold 0
  // in both columns, stored as integers and not as the text "0".
  EXPECT_EQ(
      testing::query_rows(out,
                          "SELECT DISTINCT typeof(routes_v4) || routes_v4 || "
                          "typeof(routes_v6) || routes_v6 FROM asn"),
      (std::vector<std::string>{"integer0integer0"}));
}

TEST(DirectoryBuilderBuild, ReportsProgressWhenAsked) {
  TempDir dir;
  std::vector<std::string> shown;
  BuildHooks hooks;
  hooks.progress = [&](const std::string& line) { shown.push_back(line); };
  build_directory(dir.path() / "asn.db",
                  {{builder_fixture("asn.txt"), std::nullopt},
                   {builder_fixture("asn-ipv6.csv"), std::nullopt}},
                  hooks);
  // The record count starts again with each source while the ASN count carries on: asn.txt leaves
  // 20 ASNs, of which 4 are reserved or unallocated, so 16 become rows. The IPv6 file adds one new
  // ASN, which makes 17. An empty string follows the reading phase and another the writing phase.
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                "reading " + builder_fixture("asn.txt").string() +
                    ": 0 records, 0 ASNs",
                "reading " + builder_fixture("asn-ipv6.csv").string() +
                    ": 0 records, 20 ASNs",
                "", "writing " + (dir.path() / "asn.db").string() + ": 17 rows",
                ""}));
}

TEST(DirectoryBuilderBuild, FailedBuildLeavesTheOldDirectory) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  // The old directory is made by hand with a row that no fixture has, so a build that did replace
  // the file could not go unnoticed in the byte comparison.
  run_sql(out,
          "CREATE TABLE asn (asn, name, type, location);"
          "INSERT INTO asn VALUES ('AS64496', 'Old', '', 'NL');");
  const std::string before = read_file(out);
  // The inputs live in a subfolder so that the listing of the outer folder stays short and any
  // leftover of a build stands out in it.
  const fs::path sources = dir.path() / "sources";
  fs::create_directory(sources);
  run_sql(sources / "not-a-source.db", "CREATE TABLE t (x);");
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
  // build reads the file. This entry lacks the ", CC" ending and is rejected; the one in the next
  // file parses but names a reserved ASN. Both leave nothing to write.
  std::ofstream(sources / "only-rejects.txt") << "13335 NO-COUNTRY\n";
  std::ofstream(sources / "only-reserved.txt") << "0 -Reserved AS-, ZZ\n";

  struct Case {
    std::vector<SourceFile> sources;
    std::string message;
  } cases[] = {
      {{{builder_fixture("asn.txt"), std::nullopt},
        {sources / "missing.json", std::nullopt}},
       "cannot open " + (sources / "missing.json").string() +
           ": No such file or directory"},
      {{{builder_fixture("asn.txt"), std::nullopt},
        {sources / "not-a-source.db", std::nullopt}},
       "cannot tell the format of " + (sources / "not-a-source.db").string() +
           "; name it with --format"},
      {{{builder_fixture("asn.txt"), SourceFormat::kPeeringDbNet}},
       builder_fixture("asn.txt").string() +
           ": not valid JSON (parse error at line 1, column 1: syntax error"},
      {{{sources / "only-rejects.txt", std::nullopt}},
       "the sources name no allocated ASN"},
      {{{sources / "only-reserved.txt", std::nullopt}},
       "the sources name no allocated ASN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      build_directory(out, c.sources, {});
      ADD_FAILURE() << "built";
    } catch (const SourceError& error) {
      // Only the start is compared, because the JSON case ends in the parser's own wording, which
      // the expected message cuts off after "syntax error".
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()),
                c.message);
    }
    // Checked after each failing case, as all cases share one target: a build that damaged it
    // would otherwise be blamed on a later case.
    EXPECT_EQ(read_file(out), before);
    EXPECT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"asn.db", "sources"}));
  }

  // A target that cannot be replaced: the new file is removed again.
  const fs::path occupied = dir.path() / "occupied";
  // A file cannot be renamed over a folder, so this build succeeds until its very last step. That
  // makes it the case where a complete new file exists and has to be cleaned up, and the error is
  // an OutputError, not a SourceError.
  fs::create_directory(occupied);
  try {
    build_directory(occupied, all_fixtures(), {});
    ADD_FAILURE() << "replaced a folder";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot replace " + occupied.string() + ": Is a directory");
  }
  EXPECT_TRUE(fs::is_directory(occupied));
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"asn.db", "occupied", "sources"}));
}

TEST(DirectoryBuilderBuild, InterruptAtAnyPointLeavesTheOldDirectory) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  run_sql(out,
          "CREATE TABLE asn (asn, name, type, location);"
          "INSERT INTO asn VALUES ('AS64496', 'Old', '', 'NL');");
  const std::string before = read_file(out);

  // How often a whole build asks whether to stop.
  int checks = 0;
  BuildHooks counting;
  // This hook counts and lets the build run to its end, which gives the number of points at which
  // the loop below can interrupt it.
  counting.should_stop = [&] {
    ++checks;
    return false;
  };
  // The counting build writes to another name so that the old directory stays as it was, and the
  // result is removed because the loop expects asn.db to be alone in the folder.
  build_directory(dir.path() / "counted.db", all_fixtures(), counting);
  fs::remove(dir.path() / "counted.db");
  // Records and rejections of the four fixtures, then one per row and one
  // before the rename.
  ASSERT_EQ(checks, 58 + 25 + 1);

  // The 58 checks while reading are the 21 + 10 + 11 + 3 = 45 records plus 13 rejections of the
  // summary above. With 25 rows and the one before the rename that makes 84 builds, the last of
  // them stopped when all rows are already written.
  for (int stop_at = 1; stop_at <= checks; ++stop_at) {
    SCOPED_TRACE("stop at check " + std::to_string(stop_at));
    int seen = 0;
    BuildHooks hooks;
    // The comparison is >= so that the hook goes on asking for a stop if it is called again after
    // the first time.
    hooks.should_stop = [&] { return ++seen >= stop_at; };
    EXPECT_THROW(build_directory(out, all_fixtures(), hooks), Interrupted);
    EXPECT_EQ(read_file(out), before);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"asn.db"}));
  }
}

TEST(DirectoryBuilderBuild, ReaderSearchingDuringRebuildsNeverFails) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  const std::vector<SourceFile> small = {
      {builder_fixture("asn.txt"), std::nullopt}};
  // The first build is done before the reader starts, so that the reader finds a file from its
  // first search on.
  build_directory(out, small, {});

  std::atomic<bool> building = true;
  std::atomic<int> searches = 0;
  // Not guarded by a lock: only the reader thread appends to it, and the main thread looks at it
  // after the join.
  std::vector<std::string> faults;
  std::thread reader([&] {
    while (building) {
      try {
        const auto every = query_database("", "ASN", out.string());
        const auto found = query_database("13335", "ASN", out.string());
        // Either the registry-only table or the full one, never a mixture.
        if ((every.size() != 16 && every.size() != 25) || found.size() != 1) {
          faults.push_back("saw " + std::to_string(every.size()) + " rows, " +
                           std::to_string(found.size()) + " for 13335");
        }
      } catch (const std::exception& error) {
        // The exception is recorded here because one that left the thread's function would end the
        // whole test program.
        faults.push_back(error.what());
      }
      ++searches;
    }
  });
  for (int i = 0; i < 30; ++i) {
    try {
      // Even rounds write the full table and odd ones the small one, so each round changes the row
      // count the reader can see.
      build_directory(out, i % 2 == 0 ? all_fixtures() : small, {});
    } catch (const std::exception& error) {
      // Caught so that the loop always reaches the join below; destroying a thread that is still
      // joinable would terminate the program.
      ADD_FAILURE() << "build " << i << ": " << error.what();
    }
  }
  building = false;
  reader.join();
  EXPECT_EQ(faults.size(), 0u)
      << "first: " << (faults.empty() ? "" : faults.front());
  // Without this the test would also pass if the reader had not completed a single search.
  EXPECT_GT(searches.load(), 0);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"asn.db"}));
}

TEST(DirectoryBuilderBuild, ReplacementKeepsTheFilesPermissions) {
  TempDir dir;
  const fs::path out = dir.path() / "asn.db";
  const std::vector<SourceFile> sources = {
      {builder_fixture("asn-ipv6.csv"), std::nullopt}};
  build_directory(out, sources, {});
  // A target that did not exist before gets mode 0644, so that other users can read the directory.
  EXPECT_EQ(fs::status(out).permissions(),
            fs::perms::owner_read | fs::perms::owner_write |
                fs::perms::group_read | fs::perms::others_read);
  // Mode 0640 differs from the default just checked, so the last check can tell permissions
  // carried over from the old file apart from those given to a new one.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write |
                           fs::perms::group_read);
  build_directory(out, sources, {});
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read |
                                               fs::perms::owner_write |
                                               fs::perms::group_read);
}

}  // namespace
}  // namespace tessarin::directory_builder
