// tessarin-directory --download of CAIDA's monthly relationships file from
// the tests' local HTTPS mirror: this month's name first, the month before
// on 404, and any other failure a failure; the file used recorded and
// cited, asked for again conditionally, and read from the cache offline.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/console_process.h"
#include "tests/directory_builder_download_mirror.h"
#include "tests/directory_builder_download_support.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// "2026-11-01" for "/serial-2/20261101.as-rel2.txt.bz2".
std::string month_of(const std::string& path) {
  return path.substr(10, 4) + "-" + path.substr(14, 2) + "-01";
}

TEST(DirectoryBuilderRelationshipsDownload, FallsBackOneMonthOn404) {
  TempDir dir;
  SourceMirror mirror;
  const std::string now = SourceMirror::relationships_path(0);
  const std::string before = SourceMirror::relationships_path(1);
  // This month's file is not out yet.
  mirror.set_body(before, mirror.body(now));
  mirror.remove_body(now);
  const std::vector<std::string> args = mirror.args(dir.path() / "cache");
  const DownloadRun run = run_download(dir.path(), args);
  ASSERT_EQ(run.status, 0) << run.err;

  ASSERT_EQ(mirror.requests(now).size(), 1u);
  EXPECT_EQ(mirror.requests(now)[0].status, 404);
  ASSERT_EQ(mirror.requests(before).size(), 1u);
  EXPECT_EQ(mirror.requests(before)[0].status, 200);
  EXPECT_NE(run.err.find("relationships: not found (HTTP 404): " +
                         mirror.url(now) + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("  relationships: downloaded "), std::string::npos)
      << run.out;

  // The row names the file used and cites it with its month.
  const fs::path db = dir.path() / "asn.db";
  const std::string sources = dump_table(db, "directory_sources");
  const std::string row = "relationships|" + mirror.url(before) + "|";
  EXPECT_NE(sources.find(row), std::string::npos) << sources;
  EXPECT_NE(sources.find("|The CAIDA AS Relationships Dataset, " +
                         month_of(before) + " (https://www.caida.org/"),
            std::string::npos)
      << sources;
  const std::string links = dump_table(db, "links");
  EXPECT_NE(links.find("1299|13335|customer|bgp,mlp\n"), std::string::npos)
      << links;

  // The next run asks for this month again, then only whether the cached
  // month changed; nothing did, so nothing is rebuilt.
  mirror.forget_requests();
  const DownloadRun again = run_download(dir.path(), args);
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(mirror.requests(now).size(), 1u);
  EXPECT_EQ(mirror.requests(now)[0].if_none_match, "");
  ASSERT_EQ(mirror.requests(before).size(), 1u);
  EXPECT_EQ(mirror.requests(before)[0].status, 304);
  EXPECT_NE(again.out.find("asn.db: up to date"), std::string::npos)
      << again.out;

  // Offline, the month fetched last.
  const DownloadRun offline = run_download(
      dir.path(), with(args, {"--offline", "--out", "offline.db"}));
  ASSERT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(dump_table(dir.path() / "offline.db", "links"), links);
  EXPECT_NE(
      dump_table(dir.path() / "offline.db", "directory_sources").find(row),
      std::string::npos);
}

TEST(DirectoryBuilderRelationshipsDownload, OtherFailuresAreNoFallback) {
  const std::string now = SourceMirror::relationships_path(0);
  const std::string before = SourceMirror::relationships_path(1);
  struct Case {
    const char* name;
    int status;       // this month's answer, every time
    bool named_file;  // --source names this month's file itself
    size_t requests;  // of this month's file
  } cases[] = {
      // A server error is tried again, three times, and then fails.
      {"500", 500, false, 3},
      {"403", 403, false, 1},
      // One named file is that file only.
      {"named file, 404", 404, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SourceMirror mirror;
    mirror.set_body(before, mirror.body(now));
    mirror.queue(now, std::vector<Script>(3, answer_status(c.status)));
    std::vector<std::string> args =
        with(mirror.args(dir.path() / "cache"), {"--max-retry-wait", "0"});
    if (c.named_file) {
      args = with(args, {"--source", "relationships=" + mirror.url(now)});
    }
    const DownloadRun run = run_download(dir.path(), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(mirror.requests(now).size(), c.requests);
    EXPECT_TRUE(mirror.requests(before).empty());
    EXPECT_NE(run.err.find("relationships: cannot download " + mirror.url(now) +
                           ": HTTP " + std::to_string(c.status) +
                           ", and no copy is cached"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "asn.db"));
  }
}

// Twelve months back and no further: thirteen names asked for once each,
// across the turn of a year whatever the month, and then a failure.
TEST(DirectoryBuilderRelationshipsDownload, NoFileForAYearIsAFailure) {
  TempDir dir;
  SourceMirror mirror;
  mirror.remove_body(SourceMirror::relationships_path(0));
  const DownloadRun run =
      run_download(dir.path(), mirror.args(dir.path() / "cache"));
  EXPECT_EQ(run.status, 1);
  for (int back = 0; back <= 12; ++back) {
    const std::string path = SourceMirror::relationships_path(back);
    SCOPED_TRACE(path);
    ASSERT_EQ(mirror.requests(path).size(), 1u);
    EXPECT_EQ(mirror.requests(path)[0].status, 404);
  }
  EXPECT_TRUE(mirror.requests(SourceMirror::relationships_path(13)).empty());
  EXPECT_NE(run.err.find("relationships: cannot download"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "asn.db"));
}

}  // namespace
}  // namespace tessarin::testing
