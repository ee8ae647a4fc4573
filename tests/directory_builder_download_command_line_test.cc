// The command line of --download: what each flag sets, which source --source
// replaces, and the combinations it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_builder/command_line.h"

namespace tessarin::directory_builder {
namespace {

CommandLine parse(const std::vector<const char*>& args) {
  return parse_command_line(std::span<const char* const>(args));
}

TEST(DirectoryBuilderDownloadCommandLine, FlagsAndSources) {
  const CommandLine line =
      parse({"--download", "--out", "x.db", "--cache=c", "--source",
             "peeringdb=https://mirror.example/net", "--ca-file", "ca.pem",
             "--offline", "--quiet", "--max-retry-wait", "2.5"});
  const DownloadOptions& options = line.download_options;
  EXPECT_TRUE(line.download);
  EXPECT_TRUE(line.quiet);
  EXPECT_EQ(options.out, "x.db");
  EXPECT_EQ(options.cache_folder, "c");
  EXPECT_EQ(options.ca_file, "ca.pem");
  EXPECT_TRUE(options.offline);
  EXPECT_EQ(options.max_retry_wait, 2.5);
  std::vector<std::string> urls;
  for (const DownloadSource& source : options.sources) {
    urls.push_back(source.name + "=" + source.url);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{
                      "ripe=https://ftp.ripe.net/ripe/asnames/asn.txt",
                      "peeringdb=https://mirror.example/net",
                      "iplocation-v4=https://cdn.jsdelivr.net/npm/"
                      "@ip-location-db/asn/asn-ipv4.csv",
                      "iplocation-v6=https://cdn.jsdelivr.net/npm/"
                      "@ip-location-db/asn/asn-ipv6.csv"}));

  const CommandLine plain = parse({"--download"});
  EXPECT_EQ(plain.download_options.out, "asn.db");
  EXPECT_FALSE(plain.download_options.cache_folder);
  EXPECT_FALSE(plain.download_options.ca_file);
  EXPECT_EQ(plain.download_options.max_retry_wait, 60);
}

TEST(DirectoryBuilderDownloadCommandLine, RefusesMistakes) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--download", "asn.txt"},
       "--download fetches its own sources; give no SOURCE or --format with "
       "it"},
      {{"--download", "--format", "ripe"},
       "--download fetches its own sources; give no SOURCE or --format with "
       "it"},
      {{"--offline", "asn.txt"}, "--offline goes with --download"},
      {{"asn.txt", "--cache", "c"}, "--cache goes with --download"},
      {{"--download", "--source", "arin=https://x/y"},
       "unknown source \"arin\" (use ripe, peeringdb, iplocation-v4 or "
       "iplocation-v6)"},
      {{"--download", "--source", "ripe=http://x/asn.txt"},
       "--source needs NAME=URL with an https URL, not "
       "\"ripe=http://x/asn.txt\""},
      {{"--download", "--source", "ripe"},
       "--source needs NAME=URL with an https URL, not \"ripe\""},
      {{"--download", "--max-retry-wait", "soon"},
       "--max-retry-wait needs a number of seconds, not \"soon\""},
      {{"--download", "--cache"}, "--cache needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    try {
      parse(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
