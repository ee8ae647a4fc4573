// Recognising a source by its content, and the failures of opening one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "directory_builder/readers/sources.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::TempDir;

TEST(DirectoryBuilderSources, DetectsFormatFromTheFirstLines) {
  const std::optional<SourceFormat> ripe = SourceFormat::kRipeAsNames;
  const std::optional<SourceFormat> peeringdb = SourceFormat::kPeeringDbNet;
  const std::optional<SourceFormat> ranges = SourceFormat::kIpLocationAsn;
  const std::optional<SourceFormat> links = SourceFormat::kAsRelationships;
  struct Case {
    std::string head;
    std::optional<SourceFormat> format;
  } cases[] = {
      {"0 -Reserved AS-, ZZ\n1 LVLT-1 - Level 3 Parent, LLC, US\n", ripe},
      {"AS0           -Reserved AS-, ZZ\n", ripe},
      {"\xEF\xBB\xBF# names\n\n13335\tCLOUDFLARENET, US\n", ripe},
      {"{\"meta\": {}, \"data\": [", peeringdb},
      {"\xEF\xBB\xBF\n  [{\"asn\": 1}]", peeringdb},
      {"1.0.0.0,1.0.0.255,13335,\"Cloudflare, Inc.\"\n", ranges},
      {"16777216,16777471,13335,\"Cloudflare, Inc.\"\n", ranges},
      {"2001:200::,2001:200:1b9:ffff:ffff:ffff:ffff:ffff,2500,WIDE\n", ranges},
      {"1.0.0.0,1.0.0.255,13335", ranges},  // a head cut inside a line
      {"# source:topology|BGP\n1|2|-1|bgp\n", links},
      {"1|2|0\n", links},
      // A first link the reader will skip still tells the file's kind.
      {"# serial-2\n4|5|1|bgp\n1|2|-1|bgp\n", links},
      {"3|3|0\n", links},
      {"1|2|peer\n", std::nullopt},
      {"1|2|-\n", std::nullopt},
      {"", std::nullopt},
      {"\n# only a comment\n", std::nullopt},
      {"13335", std::nullopt},
      {"13335,CLOUDFLARENET,US\n", std::nullopt},
      {"asn,name,type,location\n13335,x,y,z\n", std::nullopt},
      {"1.0.0.0,1.0.0.255,AS13335,x\n", std::nullopt},
      {"<html><body>Too many requests</body></html>", std::nullopt},
      {"SQLite format 3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(detect_format(c.head), c.format);
  }
}

TEST(DirectoryBuilderSources, FixturesAreRecognised) {
  struct Case {
    const char* file;
    SourceFormat format;
  } cases[] = {
      {"asn.txt", SourceFormat::kRipeAsNames},
      {"net.json", SourceFormat::kPeeringDbNet},
      {"asn-ipv4.csv", SourceFormat::kIpLocationAsn},
      {"asn-ipv6.csv", SourceFormat::kIpLocationAsn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenedSource source = open_source(builder_fixture(c.file), std::nullopt);
    EXPECT_EQ(source.format, c.format);
    // Detection leaves the file at its start for the reader.
    EXPECT_EQ(std::ftell(source.file.get()), 0);
  }
}

TEST(DirectoryBuilderSources, NamesFormats) {
  for (SourceFormat format :
       {SourceFormat::kRipeAsNames, SourceFormat::kPeeringDbNet,
        SourceFormat::kIpLocationAsn}) {
    EXPECT_EQ(format_from_name(format_name(format)), format);
  }
  EXPECT_EQ(format_from_name("RIPE"), std::nullopt);
  EXPECT_EQ(format_from_name("auto"), std::nullopt);
}

TEST(DirectoryBuilderSources, OpeningFailuresNameTheFile) {
  TempDir dir;
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  struct Case {
    std::filesystem::path path;
    std::optional<SourceFormat> format;
    std::string message;
  } cases[] = {
      {dir.path() / "missing.txt", std::nullopt,
       "cannot open " + (dir.path() / "missing.txt").string() +
           ": No such file or directory"},
      {dir.path() / "missing.txt", SourceFormat::kRipeAsNames,
       "cannot open " + (dir.path() / "missing.txt").string() +
           ": No such file or directory"},
      {dir.path(), std::nullopt,
       "cannot read " + dir.path().string() + ": Is a directory"},
      {write("empty.txt", ""), std::nullopt,
       (dir.path() / "empty.txt").string() + " is empty"},
      {write("page.html", "<html>rate limited</html>"), std::nullopt,
       "cannot tell the format of " + (dir.path() / "page.html").string() +
           "; name it with --format"},
      {write("asn.txt.gz", std::string("\x1F\x8B\x08\x00", 4)), std::nullopt,
       (dir.path() / "asn.txt.gz").string() +
           " is gzip-compressed; decompress it first (gunzip)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      open_source(c.path, c.format);
      ADD_FAILURE() << "opened";
    } catch (const SourceError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // A named format is taken as given, even for content that says otherwise.
  EXPECT_EQ(open_source(write("odd.txt", "<html>"), SourceFormat::kRipeAsNames)
                .format,
            SourceFormat::kRipeAsNames);
}

}  // namespace
}  // namespace tessarin::directory_builder
