// ip-location-db's range files: CSV quoting as the files use it, the four
// file shapes, and the lines that do not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/csv.h"
#include "directory_builder/readers/ip_location_asn.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::CollectingSink;
using ::tessarin::testing::read_text;

TEST(DirectoryBuilderIpLocation, SplitsCsvFields) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b,c", true, {"a", "b", "c"}},
      {"a,,c,", true, {"a", "", "c", ""}},
      {"", true, {""}},
      {R"("Cloudflare, Inc.",x)", true, {"Cloudflare, Inc.", "x"}},
      {R"(1,"LLC ""SPUTNIK""")", true, {"1", "LLC \"SPUTNIK\""}},
      {R"("")", true, {""}},
      {R"(a,"")", true, {"a", ""}},
      {R"(a,"unterminated)", false, {}},
      {R"(a,"closed"junk,b)", false, {}},
      {R"(a,b"c,d)", true, {"a", "b\"c", "d"}},  // a quote inside is text
  };
  std::vector<std::string> fields = {"left", "over", "from", "before", "x"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(split_csv_line(c.line, fields), c.ok);
    if (c.ok) {
      EXPECT_EQ(fields, c.fields);
    }
  }
}

TEST(DirectoryBuilderIpLocation, ReadsEachFileShape) {
  struct Case {
    const char* line;
    uint32_t asn;
    const char* name;
  } cases[] = {
      {R"(1.0.0.0,1.0.0.255,13335,"Cloudflare, Inc.")", 13335,
       "Cloudflare, Inc."},
      {R"(16777216,16777471,13335,"Cloudflare, Inc.")", 13335,
       "Cloudflare, Inc."},
      {"2001:200::,2001:200:1b9:ffff:ffff:ffff:ffff:ffff,2500,WIDE Project",
       2500, "WIDE Project"},
      {"42540528726795050063891204319802818560,"
       "42540528727329395276160870415022948351,2500,WIDE Project",
       2500, "WIDE Project"},
      {R"(2.26.200.0,2.26.215.255,201907,"LLC ""SPUTNIK""")", 201907,
       "LLC \"SPUTNIK\""},
      // An organisation with an unquoted comma is put back together.
      {"4.0.0.0,4.0.0.255,3356,Level 3 Parent, LLC", 3356,
       "Level 3 Parent, LLC"},
      {"45.0.0.0,45.0.0.255,64500,Caf\xE9", 64500, "Caf\xC3\xA9"},
      {"170.244.140.0,170.244.143.255,266522,ltda&#8207;", 266522,
       "ltda\xE2\x80\x8F"},
      {"1.2.4.0,1.2.4.255,64498", 64498, ""},
      {"1.2.4.0,1.2.4.255,64498,", 64498, ""},
      {"1.2.4.0,1.2.4.255, 64498 , Spaced \r", 64498, "Spaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CollectingSink sink =
        read_text(std::string(c.line) + "\n", read_ip_location_asn);
    EXPECT_TRUE(sink.rejections.empty());
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].asn, c.asn);
    EXPECT_EQ(sink.records[0].name, c.name);
    EXPECT_EQ(sink.records[0].type, "");
    EXPECT_EQ(sink.records[0].location, "");
    EXPECT_FALSE(sink.records[0].unallocated);
  }
}

TEST(DirectoryBuilderIpLocation, RejectsLinesThatDoNotFit) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"1.2.3.0,1.2.3.255,AS13335,Bad",
       "line 2: \"AS13335\" is not an AS "
       "number"},
      {"1.2.3.0,1.2.3.255,,Empty", "line 2: \"\" is not an AS number"},
      {"1.2.3.0,1.2.3.255,4294967296,Big",
       "line 2: \"4294967296\" is not an AS number"},
      {"1.2.3.0,1.2.3.255,-1,Negative", "line 2: \"-1\" is not an AS number"},
      {"1.2.4.0,1.2.4.255", "line 2: fewer than 3 fields"},
      {"1.2.5.0,1.2.5.255,64499,\"Unterminated",
       "line 2: unterminated or misplaced quote"},
      {",1.2.5.255,64499,No start", "line 2: no range start or end"},
      // Only the first line may be a header.
      {"start,end,asn,organisation", "line 2: \"asn\" is not an AS number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CollectingSink sink =
        read_text(std::string("1.0.0.0,1.0.0.255,1,First\n") + c.line + "\n\n",
                  read_ip_location_asn);
    ASSERT_EQ(sink.records.size(), 1u);
    ASSERT_EQ(sink.rejections.size(), 1u);
    EXPECT_EQ(sink.rejections[0], c.reason);
  }
}

TEST(DirectoryBuilderIpLocation, SkipsAHeaderLine) {
  CollectingSink sink = read_text(
      "ip_range_start,ip_range_end,autonomous_system_number,"
      "autonomous_system_organization\n1.0.0.0,1.0.0.255,13335,Cloudflare\n",
      read_ip_location_asn);
  EXPECT_TRUE(sink.rejections.empty());
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].asn, 13335u);
}

TEST(DirectoryBuilderIpLocation, FixtureRanges) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      std::fopen(builder_fixture("asn-ipv4.csv").c_str(), "rb"), std::fclose);
  ASSERT_TRUE(file);
  CollectingSink sink;
  read_ip_location_asn(file.get(), "asn-ipv4.csv", sink);
  EXPECT_EQ(sink.records.size(), 11u);
  EXPECT_EQ(sink.rejections, (std::vector<std::string>{
                                 "line 12: \"AS13335\" is not an AS number",
                                 "line 13: fewer than 3 fields",
                                 "line 14: unterminated or misplaced quote"}));
}

}  // namespace
}  // namespace tessarin::directory_builder
