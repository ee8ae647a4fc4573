// The command line of --download: what each flag sets, which source --source
// replaces, and the combinations it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_builder/command_line.h"

namespace tessarin::directory_builder {
namespace {

// Takes the arguments without the program name, and lets a UsageError pass through to the test
// that expects it.
CommandLine parse(const std::vector<const char*>& args) {
  return parse_command_line(std::span<const char* const>(args));
}

// Covers three calls: one with many flags at once, one that adds an optional source, and a bare
// --download for the defaults.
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
  // Exact comparison is fine here because 2.5 has an exact binary form.
  EXPECT_EQ(options.max_retry_wait, 2.5);
  std::vector<std::string> urls;
  for (const DownloadSource& source : options.sources) {
    urls.push_back(source.name + "=" + source.url);
  }
  // The order is part of the check. The peeringdb entry keeps its second place and only its URL
  // changes, so --source replaces a default rather than adding a second source of the same name.
  EXPECT_EQ(urls, (std::vector<std::string>{
                      "ripe=https://ftp.ripe.net/ripe/asnames/asn.txt",
                      "peeringdb=https://mirror.example/net",
                      "ris-v4=https://www.ris.ripe.net/dumps/"
                      "riswhoisdump.IPv4.gz",
                      "ris-v6=https://www.ris.ripe.net/dumps/"
                      "riswhoisdump.IPv6.gz",
                      "rpki=https://console.rpki-client.org/vrps.json",
                      "relationships=https://publicdata.caida.org/datasets/"
                      "as-relationships/serial-2/",
                      "peeringdb-ix=https://www.peeringdb.com/api/ix",
                      "peeringdb-ixlan=https://www.peeringdb.com/api/ixlan",
                      "peeringdb-ixpfx=https://www.peeringdb.com/api/ixpfx",
                      "peeringdb-netixlan=https://www.peeringdb.com/api/"
                      "netixlan"}));

  // ip-location-db is fetched only when named, from the address given.
  const CommandLine added = parse(
      {"--download", "--source", "iplocation-v6=https://mirror.example/v6"});
  // The list is reused, so the first call's entries have to go before the new ones are counted.
  urls.clear();
  for (const DownloadSource& source : added.download_options.sources) {
    urls.push_back(source.name + "=" + source.url);
  }
  // The ten defaults stay and the named source is appended, which makes eleven with the new one at
  // the end.
  EXPECT_EQ(urls.size(), 11u);
  EXPECT_EQ(urls.back(), "iplocation-v6=https://mirror.example/v6");
  // The format comes from the source's name, as the URL given for it says nothing about the
  // content.
  EXPECT_EQ(added.download_options.sources.back().format,
            SourceFormat::kIpLocationAsn);

  const CommandLine plain = parse({"--download"});
  EXPECT_EQ(plain.download_options.out, "asn.db");
  // The cache folder and the CA file stay unset rather than becoming empty paths, so later code
  // can tell "not given" from a value.
  EXPECT_FALSE(plain.download_options.cache_folder);
  EXPECT_FALSE(plain.download_options.ca_file);
  EXPECT_EQ(plain.download_options.max_retry_wait, 60);
}

// The refusals are of three kinds: flags that contradict each other or lack --download, values
// that do not parse, and missing values. A source URL must be https, so the same message answers a
// plain http URL and a name with no URL at all.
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
       "unknown source \"arin\" (use ripe, peeringdb, ris-v4, ris-v6, rpki, "
       "relationships, peeringdb-ix, peeringdb-ixlan, peeringdb-ixpfx, "
       "peeringdb-netixlan, iplocation-v4 or iplocation-v6)"},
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
      // Compared in full because the messages quote the user's own input back, and that part has
      // to be right too.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
