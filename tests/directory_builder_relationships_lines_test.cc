// The lines of a relationships file one by one: those counted and skipped,
// conflicts between lines about one pair (in one file and across files),
// and the files that stop the build and leave the old directory alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "directory_builder/link_set.h"
#include "directory_builder/readers/as_relationships.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/fixture_db.h"
#include "tests/prefix_service.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;
using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::read_file;
using ::tessarin::testing::run_directory_tool;
using ::tessarin::testing::TempDir;
using ::tessarin::testing::ToolRun;

struct Collected : LinkSink {
  LinkSet links;
  std::vector<std::string> rejections;
  void accept(const LinkRecord& link) override { links.add(link); }
  void reject(std::string reason) override {
    rejections.push_back(std::move(reason));
  }
};

// `text` read as an in-memory file into a finished set.
void read_links(const std::string& text, Collected& into) {
  std::string buffer = text;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      fmemopen(buffer.data(), buffer.size(), "r"), std::fclose);
  ASSERT_TRUE(file);
  read_as_relationships(file.get(), "rel", into);
}

TEST(DirectoryBuilderRelationshipLines, SkipsMalformedLinesAndCountsConflicts) {
  struct Case {
    std::string text;
    std::vector<std::string> rejections;
    uint64_t pairs;
    uint64_t repeats;
    uint64_t conflicts;
  } cases[] = {
      {"# comment\n\n1|2|-1|bgp\n1|3|0\n", {}, 2, 0, 0},
      {"1|2|-1\n"
       "3|3|0|bgp\n"
       "4|5|1|bgp\n"
       "4|5|-2\n"
       "4294967296|5|-1\n"
       "x|5|0\n"
       "4|-5|0\n"
       "4||0\n"
       "4|5\n"
       "4|5|0|bgp|extra\n"
       "4 5 0\n",
       {"line 2: AS3 is linked to itself",
        "line 3: the relation \"1\" is neither -1 nor 0",
        "line 4: the relation \"-2\" is neither -1 nor 0",
        "line 5: \"4294967296\" is not an AS number",
        "line 6: \"x\" is not an AS number",
        "line 7: \"-5\" is not an AS number",
        "line 8: \"\" is not an AS number",
        "line 9: 2 fields separated by \"|\", not 3 or 4",
        "line 10: more than 4 fields separated by \"|\"",
        "line 11: 1 field separated by \"|\", not 3 or 4"},
       1,
       0,
       0},
      // A file that opens with a line to skip is still a relationships file.
      {"4|5|1|bgp\n1|2|-1\n",
       {"line 1: the relation \"1\" is neither -1 nor 0"},
       1,
       0,
       0},
      {"3|3|0\n1|2|-1\n", {"line 1: AS3 is linked to itself"}, 1, 0, 0},
      // The largest ASN is a number like any other.
      {"4294967295|1|-1\n", {}, 1, 0, 0},
      // The same pair said again, either way round: a repeat when it
      // agrees, whatever the source field says.
      {"1|2|-1|bgp\n1|2|-1|mlp\n2|1|0|bgp\n", {}, 1, 1, 1},
      {"1|2|0\n2|1|0\n", {}, 1, 1, 0},
      // Each disagreement of one pair is one conflict, however many lines.
      {"1|2|-1\n2|1|-1\n1|2|0\n2|1|-1\n3|4|0\n4|3|-1\n", {}, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Collected collected;
    read_links(c.text, collected);
    collected.links.finish();
    EXPECT_EQ(collected.rejections, c.rejections);
    EXPECT_EQ(collected.links.links().size(), c.pairs);
    EXPECT_EQ(collected.links.repeats(), c.repeats);
    EXPECT_EQ(collected.links.conflicts(), c.conflicts);
  }

  // The first line of a pair is the one kept, with its source field.
  Collected kept;
  read_links("2|1|-1|mlp\n1|2|-1|bgp\n2|1|-1|bgp\n", kept);
  kept.links.finish();
  ASSERT_EQ(kept.links.links().size(), 1u);
  const StoredLink& link = kept.links.links()[0];
  EXPECT_EQ(link.relation(), PairRelation::kHighProvidesLow);
  EXPECT_EQ(kept.links.source_text(link.source()), "mlp");
}

TEST(DirectoryBuilderRelationshipLines, TheFirstFileWinsAConflictAcrossFiles) {
  TempDir dir;
  std::ofstream(dir.path() / "names.txt") << "1 ONE - One, US\n2 TWO, US\n";
  std::ofstream(dir.path() / "a.txt") << "1|2|-1|bgp\n3|4|0|bgp\n";
  // 1-2 disagrees twice (one pair, one conflict), 3-4 agrees (a repeat).
  std::ofstream(dir.path() / "b.txt") << "2|1|-1|mlp\n1|2|0|mlp\n4|3|0|mlp\n";
  const ToolRun run = run_directory_tool(
      dir.path(), {"--out", "asn.db", "names.txt", "a.txt", "b.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(::tessarin::testing::query_rows(dir.path() / "asn.db",
                                            "SELECT * FROM links"),
            (std::vector<std::string>{"1|2|customer|bgp", "2|1|provider|bgp",
                                      "3|4|peer_network|bgp",
                                      "4|3|peer_network|bgp"}));
  EXPECT_NE(run.out.find(", 2 links between 4 ASes (5 read, 0 malformed or "
                         "self-links skipped, 1 repeated, 1 conflicting, the "
                         "first kept)"),
            std::string::npos)
      << run.out;
}

TEST(DirectoryBuilderRelationshipLines, CutOrForeignFileKeepsTheOldDirectory) {
  TempDir dir;
  std::ofstream(dir.path() / "names.txt") << "1 ONE - One, US\n";
  // Long enough for several bzip2 blocks, and a cut far from the start.
  std::string text = "# source:topology|BGP|20261201\n";
  for (int i = 1; i <= 200000; ++i) {
    text += std::to_string(i) + "|" + std::to_string(i + 1 + i % 7) + "|" +
            (i % 3 == 0 ? "0" : "-1") + "|bgp\n";
  }
  // Cut inside the first number of a line, which leaves no link.
  const size_t cut = text.find('\n', text.size() / 2) + 4;
  const std::string cut_line =
      std::to_string(std::count(text.begin(), text.begin() + cut, '\n') + 1);
  const std::string packed = ::tessarin::testing::bzip2(text);
  const std::string gzipped = ::tessarin::testing::gzip(text);
  struct Case {
    const char* file;
    std::string bytes;
    bool named;           // read with --format relationships
    std::string message;  // in the error, after the file's name
  } cases[] = {
      {"cut.txt.bz2", packed.substr(0, packed.size() * 2 / 3), false,
       ": the bzip2 data stops at byte offset "},
      {"cut-early.txt.bz2", packed.substr(0, 3000), false,
       ": the bzip2 data stops at byte offset 3000 before its end"},
      {"cut-named.txt.bz2", packed.substr(0, packed.size() - 10), true,
       ": the bzip2 data stops at byte offset "},
      {"cut.txt.gz", gzipped.substr(0, gzipped.size() / 2), false,
       ": the gzip data stops at byte offset "},
      {"trailing.txt.bz2", packed + "<html>", false,
       ": other data follows the bzip2 data at byte offset " +
           std::to_string(packed.size())},
      {"cut.txt", text.substr(0, cut), false,
       " line " + cut_line + ": the file ends inside this line (cut short?)"},
      {"page.html", "<html><body>Not here</body></html>\n", true,
       " line 1: not an AS relationships line"},
  };
  ASSERT_EQ(run_directory_tool(dir.path(), {"--out", "asn.db", "names.txt",
                                            builder_fixture("as-rel2.txt")})
                .status,
            0);
  const std::string old = read_file(dir.path() / "asn.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(dir.path() / c.file, std::ios::binary) << c.bytes;
    std::vector<std::string> args = {"--out", "asn.db", "names.txt"};
    if (c.named) args.insert(args.end(), {"--format", "relationships"});
    args.push_back(c.file);
    const ToolRun run = run_directory_tool(dir.path(), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("tessarin-directory: ") + c.file),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; asn.db left as it was"), std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(dir.path() / "asn.db"), old);
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
