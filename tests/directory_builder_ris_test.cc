// The reader of RIS's routing snapshot: the same routes, skips and
// rejections from the gzip file as published and from it unpacked, a cut
// stream refused, and the format recognised by content.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "directory_builder/readers/ris_whois_dump.h"
#include "directory_builder/readers/sources.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;
using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::read_file;
using ::tessarin::testing::TempDir;

// Keeps what the reader hands over, routes as "prefix|origin|peers|length".
struct RouteCollector : RouteSink {
  std::vector<std::string> routes;
  int as_sets = 0;
  int low_visibility = 0;
  std::vector<std::string> rejections;
  void accept(const RouteRecord& route) override {
    // The text is copied into the collector's own string, so nothing kept points into the record.
    // The length is on the 128-bit scale for both families: an IPv4 /24 shows as 96 + 24 = 120 and
    // a /8 as 104, while an IPv6 /32 stays 32.
    routes.push_back(
        std::string(route.text) + "|" + std::to_string(route.origin) + "|" +
        std::to_string(route.peers) + "|" + std::to_string(route.prefix.bits) +
        (route.prefix.is_v4 ? " v4" : " v6"));
  }
  void skip(RouteSkip why) override {
    // The conditional yields a reference to one of the counters. Any reason other than kAsSet
    // lands in low_visibility, so a new RouteSkip value would be counted there too.
    ++(why == RouteSkip::kAsSet ? as_sets : low_visibility);
  }
  void reject(std::string reason) override {
    rejections.push_back(std::move(reason));
  }
};

// Opens with no format given, so open_source has to recognise the file by content. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value.
RouteCollector read(const fs::path& path) {
  OpenedSource source = open_source(path, std::nullopt);
  EXPECT_EQ(source.format, SourceFormat::kRisWhoisDump) << path;
  RouteCollector collector;
  read_ris_whois_dump(source.file.get(), path.string(), collector);
  return collector;
}

// Both forms are held to one table, so a plain fixture and its .gz have to be changed together.
// Rejection line numbers count lines of the unpacked text.
TEST(DirectoryBuilderRis, ReadsTheSameFromGzipAndPlain) {
  struct Case {
    const char* file;
    std::vector<std::string> routes;
    int as_sets;
    int low_visibility;
    std::vector<std::string> rejections;
  } cases[] = {
      {"riswhoisdump.IPv4",
       {"1.1.1.0/24|13335|350|120 v4", "104.16.0.0/13|13335|320|109 v4",
        "38.0.0.0/8|174|300|104 v4",
        // The same prefix from a second origin; 10 peers is enough.
        "38.0.0.0/8|6939|12|104 v4", "38.100.0.0/16|1299|10|112 v4",
        "8.8.8.0/24|15169|400|120 v4", "203.0.113.0/24|64512|50|120 v4",
        // A repeat is handed over as read; the build keeps the most peers.
        "104.16.0.0/13|13335|200|109 v4"},
       1,
       2,
       {"line 18: the prefix is not an IP prefix",
        "line 19: the prefix is not an IP prefix",
        "line 20: the origin is not an AS number",
        "line 21: not three tab-separated fields",
        "line 22: the peers count is not a number",
        "line 23: the origin is not an AS number"}},
      {"riswhoisdump.IPv6",
       {"2606:4700::/32|13335|300|32 v6", "2606:4700:3030::/48|13335|250|48 v6",
        "2001:4860::/32|15169|380|32 v6", "2001:470::/32|6939|390|32 v6",
        "2001:660::/32|2200|10|32 v6", "2606:4700::/32|13335|301|32 v6"},
       1,
       1,
       {}},
  };
  for (const Case& c : cases) {
    for (const std::string suffix : {"", ".gz"}) {
      const std::string file = c.file + suffix;
      SCOPED_TRACE(file);
      const RouteCollector got = read(builder_fixture(file));
      EXPECT_EQ(got.routes, c.routes);
      EXPECT_EQ(got.as_sets, c.as_sets);
      EXPECT_EQ(got.low_visibility, c.low_visibility);
      EXPECT_EQ(got.rejections, c.rejections);
    }
  }
}

// Cutting 20 bytes removes the 8-byte gzip trailer and some of what precedes it. The corrupt case
// overwrites bytes 40 to 99 and keeps the length, so it is not simply a shorter file. The fixture
// needs at least 100 bytes, or substr(100) throws.
TEST(DirectoryBuilderRis, CutOrCorruptStreamsStopTheSource) {
  TempDir dir;
  const std::string whole = read_file(builder_fixture("riswhoisdump.IPv4.gz"));
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"cut.gz", whole.substr(0, whole.size() - 20), "the file is cut short"},
      {"corrupt.gz",
       whole.substr(0, 40) + std::string(60, 'x') + whole.substr(100),
       "corrupt gzip data near byte offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before open_source reads them.
    std::ofstream(path, std::ios::binary) << c.bytes;
    // The format is given, so the damaged bytes need not be recognised. This stands outside the
    // try because the error has to come from the reader; one thrown while opening fails the test.
    OpenedSource source = open_source(path, SourceFormat::kRisWhoisDump);
    RouteCollector collector;
    try {
      read_ris_whois_dump(source.file.get(), path.string(), collector);
      ADD_FAILURE() << "read to the end";
    } catch (const SourceError& error) {
      const std::string what = error.what();
      EXPECT_TRUE(what.starts_with(path.string() + ": ")) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

TEST(DirectoryBuilderRis, RecognisedByContent) {
  const std::optional<SourceFormat> ris = SourceFormat::kRisWhoisDump;
  struct Case {
    std::string head;
    std::optional<SourceFormat> format;
  } cases[] = {
      {"% comments\n%\n\n13335\t1.1.1.0/24\t350\n", ris},
      {"13335\t1.1.1.0/24\t350\n", ris},  // without its comments
      {"{64496,64497}\t192.0.2.0/24\t100\n", ris},
      {"6939\t2001:470::/32\t390\r\n", ris},
      // A name line with a tab is still the registry's list.
      {"13335\tCLOUDFLARENET, US\n", SourceFormat::kRipeAsNames},
      {"13335\t1.1.1.0\t350\n", SourceFormat::kRipeAsNames},
      {"{\"data\": []}", SourceFormat::kPeeringDbNet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(detect_format(c.head), c.format);
  }
  // The short name has to map both ways, to the format and back.
  EXPECT_EQ(format_from_name("ris"), ris);
  EXPECT_EQ(format_name(SourceFormat::kRisWhoisDump), "ris");
}

}  // namespace
}  // namespace tessarin::directory_builder
