// What tessarin-directory --download shows while it downloads: live lines on
// a terminal, plain lines on a file, nothing with --quiet; and the pure
// formatting of sizes and rates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory_builder/fetching/download_progress.h"
#include "tests/console_process.h"
#include "tests/directory_builder_download_mirror.h"
#include "tests/directory_builder_download_support.h"

namespace tessarin::testing {
namespace {

using directory_builder::byte_size;
using directory_builder::transfer_status;

TEST(DirectoryBuilderDownloadProgress, SizesRatesAndTimeLeft) {
  struct Case {
    uint64_t received;
    int64_t expected;
    double seconds;
    const char* text;
  } cases[] = {
      {0, -1, 0, "0 B"},
      {812, -1, 1, "812 B, 812 B/s"},
      {40000, 8000000, 0.5, "40.0 kB of 8.0 MB, 80.0 kB/s, 100 s left"},
      {23800000, 23843547, 2, "23.8 MB of 23.8 MB, 11.9 MB/s, 0.0 s left"},
      {1000000, 4000000, 1, "1.0 MB of 4.0 MB, 1.0 MB/s, 3.0 s left"},
      {999999, 300000000, 1, "1.0 MB of 300.0 MB, 1.0 MB/s, 4 min 59 s left"},
      {1500000000, -1, 3, "1.5 GB, 500.0 MB/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(transfer_status(c.received, c.expected, c.seconds), c.text);
  }
  EXPECT_EQ(byte_size(999), "999 B");
  EXPECT_EQ(byte_size(999999), "1.0 MB");  // never "1000.0 kB"
}

TEST(DirectoryBuilderDownloadProgress, LiveOnATerminalPlainElsewhere) {
  struct Case {
    const char* name;
    bool terminal;
    bool quiet;
  } cases[] = {
      {"terminal", true, false},
      {"file", false, false},
      {"quiet on a terminal", true, true},
      {"quiet on a file", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SourceMirror mirror;
    const std::string v4 = mirror.body("/asn-ipv4.csv");
    // Half the file, then a pause long enough for a live line to show it.
    mirror.queue("/asn-ipv4.csv", {answer_slowly(mirror.service(), v4, 0.6)});
    std::vector<std::string> args = mirror.args(dir.path() / "cache");
    if (c.quiet) args.push_back("--quiet");
    const DownloadRun run = run_download(dir.path(), args, {}, c.terminal);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // On a terminal standard output is the same device: the progress is
    // what came before the summary.
    const size_t summary = run.out.find("asn.db: ");
    ASSERT_NE(summary, std::string::npos) << run.out;
    const std::string progress =
        c.terminal ? run.out.substr(0, summary) : run.err;
    if (c.quiet) {
      EXPECT_EQ(progress, "");
      continue;
    }
    const std::string half =
        byte_size(v4.size() / 2) + " of " + byte_size(v4.size()) + ", ";
    if (c.terminal) {
      // Lines rewritten in place: the cursor goes back up over the twelve.
      EXPECT_NE(progress.find("\x1b[12A"), std::string::npos) << progress;
      // Names padded to the longest, peeringdb-netixlan, and two blanks.
      EXPECT_NE(progress.find("\riplocation-v4       " + half),
                std::string::npos)
          << progress;
      EXPECT_NE(progress.find(" left\x1b[K"), std::string::npos) << progress;
      EXPECT_NE(progress.find("\riplocation-v6       downloaded "),
                std::string::npos)
          << progress;
    } else {
      EXPECT_EQ(progress.find('\x1b'), std::string::npos);
      EXPECT_EQ(progress.find('\r'), std::string::npos);
      for (const char* name :
           {"ripe", "peeringdb", "ris-v4", "ris-v6", "rpki", "relationships",
            "peeringdb-ix", "peeringdb-ixlan", "peeringdb-ixpfx",
            "peeringdb-netixlan", "iplocation-v4", "iplocation-v6"}) {
        EXPECT_NE(progress.find(std::string(name) + ": downloading https://"),
                  std::string::npos)
            << progress;
        EXPECT_NE(progress.find(std::string(name) + ": downloaded "),
                  std::string::npos)
            << progress;
      }
    }
  }
}

}  // namespace
}  // namespace tessarin::testing
