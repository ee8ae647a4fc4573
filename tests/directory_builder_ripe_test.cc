// RIPE NCC's list of AS names: the lines the registry writes, awkward ones
// included, and the ones that are not lines of the list at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "directory_builder/readers/ripe_as_names.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::CollectingSink;
using ::tessarin::testing::read_text;

// Runs one line at a time through the reader. The country is what follows the last comma, so
// "Cloudflare, Inc., US" keeps its inner comma in the name. A lone byte E9 comes out as the UTF-8
// pair C3 A9, while a pair already in UTF-8 passes unchanged.
TEST(DirectoryBuilderRipe, ReadsEachLineShape) {
  struct Case {
    std::string line;
    uint32_t asn;
    const char* name;
    // Upper case whatever the line has, so "de" gives "DE"; empty for ZZ and for an unallocated
    // number.
    const char* location;
    // True for the reserved, private-use and no-registry-entry lines, which still give a record
    // but with no name or location; the last of them has no country and is not rejected for it.
    bool unallocated;
  } cases[] = {
      {"13335 CLOUDFLARENET - Cloudflare, Inc., US", 13335,
       "CLOUDFLARENET - Cloudflare, Inc.", "US", false},
      {"4134 CHINANET-BACKBONE No.31,Jin-rong Street, CN", 4134,
       "CHINANET-BACKBONE No.31,Jin-rong Street", "CN", false},
      {"3320 DTAG Internet service provider operations, DE", 3320,
       "DTAG Internet service provider operations", "DE", false},
      {"2200 FR-RENATER R\xE9seau, FR", 2200, "FR-RENATER R\xC3\xA9seau", "FR",
       false},
      {"65546 X - Soci\xC3\xA9t\xC3\xA9, FR", 65546,
       "X - Soci\xC3\xA9t\xC3\xA9", "FR", false},
      {"7018 ATT - AT&amp;T Enterprises, LLC, US", 7018,
       "ATT - AT&T Enterprises, LLC", "US", false},
      {"6147 - Telefonica del Peru S.A.A., PE", 6147,
       "Telefonica del Peru S.A.A.", "PE", false},
      {"65551 EXAMPLE - Unknown, ZZ", 65551, "EXAMPLE - Unknown", "", false},
      {"65550 EXAMPLE - Lower, de", 65550, "EXAMPLE - Lower", "DE", false},
      {"AS8 RICE-AS - Rice University, US", 8, "RICE-AS - Rice University",
       "US", false},
      {"\t15169\tGOOGLE - Google LLC ,  US  \r", 15169, "GOOGLE - Google LLC",
       "US", false},
      {"4294967295 -Reserved AS-, ZZ", 4294967295u, "", "", true},
      {"0 -Reserved AS-, ZZ", 0, "", "", true},
      {"64512 -Private Use AS-, ZZ", 64512, "", "", true},
      {"65000 --No Registry Entry--", 65000, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CollectingSink sink = read_text(c.line + "\n", read_ripe_as_names);
    // Has to stop here on a mismatch, since records[0] below needs a record; that ends the whole
    // test, so the later cases do not run.
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_TRUE(sink.rejections.empty());
    const Record& r = sink.records[0];
    EXPECT_EQ(r.asn, c.asn);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.location, c.location);
    EXPECT_EQ(r.unallocated, c.unallocated);
    EXPECT_EQ(r.type, "");
  }
}

// Blank space has to follow the number, so "13335," and "13335x" both count as no number.
// 4294967296 is one past the largest 32-bit ASN. The entity in the last case stands for a space,
// so the name is empty once decoded and trimmed.
TEST(DirectoryBuilderRipe, RejectsMalformedLinesWithTheirReason) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"AS-NAME-ONLY, US", "line 1: does not start with an AS number"},
      {"13335, US", "line 1: does not start with an AS number"},
      {"13335x NAME, US", "line 1: does not start with an AS number"},
      {"4294967296 TOO-BIG, US",
       "line 1: AS number 4294967296 is out of range"},
      {"65549 EXAMPLE - Example Networks",
       "line 1: no \", CC\" country at the end"},
      {"65548 EXAMPLE - Example, USA",
       "line 1: ends in \"USA\", not a two-letter country"},
      {"65548 EXAMPLE - Example, U1",
       "line 1: ends in \"U1\", not a two-letter country"},
      {"65548 EXAMPLE - Example,",
       "line 1: ends in \"\", not a two-letter "
       "country"},
      {"65547 , US", "line 1: no name"},
      {"65547 &#32;, US", "line 1: no name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CollectingSink sink =
        read_text(std::string(c.line) + "\n", read_ripe_as_names);
    // A malformed line leaves one rejection and no record, even where its number was readable, as
    // in the 65548 lines.
    EXPECT_TRUE(sink.records.empty());
    ASSERT_EQ(sink.rejections.size(), 1u);
    EXPECT_EQ(sink.rejections[0], c.reason);
  }
}

TEST(DirectoryBuilderRipe, FixtureGivesEveryLineItsPlace) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      std::fopen(builder_fixture("asn.txt").c_str(), "rb"), std::fclose);
  ASSERT_TRUE(file);
  CollectingSink sink;
  // The name passed in does not show in the rejections checked below, which start at "line".
  read_ripe_as_names(file.get(), "asn.txt", sink);

  // 27 lines hold something besides the comment; five are malformed, and
  // the rejections name their line numbers in the file.
  EXPECT_EQ(sink.records.size(), 21u);
  EXPECT_EQ(sink.rejections,
            (std::vector<std::string>{
                "line 24: does not start with an AS number",
                "line 25: AS number 4294967296 is out of range",
                "line 26: no \", CC\" country at the end",
                "line 27: ends in \"USA\", not a two-letter country",
                "line 28: no name"}));
  // Lines keep their order, duplicates included, so the merge can let the
  // later one win.
  ASSERT_FALSE(sink.records.empty());
  EXPECT_EQ(sink.records.front().asn, 0u);
  EXPECT_TRUE(sink.records.front().unallocated);
  EXPECT_EQ(sink.records.back().asn, 174u);
  EXPECT_EQ(sink.records.back().name,
            "COGENT-174 - Cogent Communications, Inc.");
  // Guards the loop below: without an AS6939 record its check would never run, and the test would
  // pass having shown nothing.
  bool saw_crlf_line = false;
  for (const Record& r : sink.records) {
    if (r.asn == 6939) {
      saw_crlf_line = true;
      // A carriage return left on the line would follow the country and make it three characters,
      // not two letters.
      EXPECT_EQ(r.location, "US");
    }
  }
  EXPECT_TRUE(saw_crlf_line);
}

}  // namespace
}  // namespace tessarin::directory_builder
