// The command line: where each source's format comes from, the output file,
// and the mistakes it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_builder/command_line.h"
#include "directory_builder/readers/sources.h"

namespace tessarin::directory_builder {
namespace {

// The arguments start after the program name, so an empty list stands for a bare call. The span
// only views the vector, which outlives the call.
CommandLine parse(const std::vector<const char*>& args) {
  return parse_command_line(std::span<const char* const>(args));
}

// "path" or "path=format" for each source, to compare in one line.
std::vector<std::string> describe(const CommandLine& line) {
  std::vector<std::string> out;
  for (const SourceFile& source : line.sources) {
    std::string text = source.path.string();
    // A source without a set format is shown as its bare path, so a format reset by auto looks the
    // same as one that was not given.
    if (source.format) {
      text += '=';
      text += format_name(*source.format);
    }
    out.push_back(text);
  }
  return out;
}

// A format holds until the next --format: b and c get ripe, while a came too early and d follows
// auto. A lone "-" is a source, everything after "--" is a source even if it looks like a flag,
// and the last --out wins.
TEST(DirectoryBuilderCommandLine, FormatsApplyToTheSourcesAfterThem) {
  struct Case {
    std::vector<const char*> args;
    const char* out;
    std::vector<std::string> sources;
  } cases[] = {
      {{"asn.txt"}, "asn.db", {"asn.txt"}},
      {{"--out", "x.db", "a", "b"}, "x.db", {"a", "b"}},
      {{"a", "-o", "x.db"}, "x.db", {"a"}},
      {{"--out=dir/x.db", "a"}, "dir/x.db", {"a"}},
      {{"a", "--format", "ripe", "b", "c", "--format=auto", "d"},
       "asn.db",
       {"a", "b=ripe", "c=ripe", "d"}},
      {{"-f", "peeringdb", "-", "--format", "iplocation", "v4", "v6"},
       "asn.db",
       {"-=peeringdb", "v4=iplocation", "v6=iplocation"}},
      {{"--", "--out", "-f"}, "asn.db", {"--out", "-f"}},
      {{"--out", "a.db", "--out", "b.db", "s"}, "b.db", {"s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine line = parse(c.args);
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.out.string(), c.out);
    EXPECT_EQ(describe(line), c.sources);
  }
}

// A missing value and an empty one get different messages, as in "--out" and "--out=". The
// --outfile case makes sure that a longer word is not taken for the flag it begins with.
TEST(DirectoryBuilderCommandLine, RefusesMistakes) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{}, "no SOURCE given"},
      {{"--out", "x.db"}, "no SOURCE given"},
      {{"a", "--out"}, "--out needs a value"},
      {{"a", "--out="}, "--out needs a file name"},
      {{"a", "--format"}, "--format needs a value"},
      {{"--format", "csv", "a"},
       "unknown format \"csv\" (use ripe, peeringdb, iplocation, ris, rpki, "
       "relationships, peeringdb-exchanges, peeringdb-dump or auto)"},
      {{"--verbose", "a"}, "unknown option --verbose"},
      {{"--outfile", "x", "a"}, "unknown option --outfile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    try {
      parse(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      // The whole message is compared, so a format added to the parser's list has to be added to
      // the expected text too.
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(DirectoryBuilderCommandLine, HelpNeedsNoSourceAndDocumentsEveryFlag) {
  EXPECT_TRUE(parse({"--help"}).help);
  // Help is recognised after a source as well, not just as the first argument.
  EXPECT_TRUE(parse({"a", "-h"}).help);
  const std::string help = help_text();
  for (const char* part :
       {"--out FILE", "-o,", "--format KIND", "-f,", "--help", "-h,", "--  ",
        "ripe", "peeringdb", "iplocation", "auto",
        "https://ftp.ripe.net/ripe/asnames/asn.txt",
        "https://www.peeringdb.com/api/net",
        "https://cdn.jsdelivr.net/npm/@ip-location-db/asn/asn-ipv4.csv",
        "https://cdn.jsdelivr.net/npm/@ip-location-db/asn/asn-ipv6.csv",
        "@ip-location-db/asn", "Merge rules", "Exit status"}) {
    // The part "--  " with its two spaces finds the entry for the bare "--", which a search for
    // the dashes alone would also find in any long flag.
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
