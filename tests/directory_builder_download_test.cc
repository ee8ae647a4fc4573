// tessarin-directory --download against the tests' local HTTPS service: a
// full build equal to one from the same files on disk, with its provenance
// and cache; conditional second runs; a changed source; --offline.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/console_process.h"
#include "tests/directory_builder_download_mirror.h"
#include "tests/directory_builder_download_support.h"
#include "tests/directory_builder_support.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// In the order a build reads them: the default sources, then the
// ip-location-db files the tests' --source flags add.
const std::string kPaths[] = {"/asn.txt",
                              "/net.json",
                              "/riswhoisdump.IPv4.gz",
                              "/riswhoisdump.IPv6.gz",
                              "/vrps.json",
                              SourceMirror::relationships_path(0),
                              "/ix.json",
                              "/ixlan.json",
                              "/ixpfx.json",
                              "/netixlan.json",
                              "/asn-ipv4.csv",
                              "/asn-ipv6.csv"};

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(DirectoryBuilderDownload, BuildsWhatTheSameFilesOnDiskBuild) {
  TempDir dir;
  SourceMirror mirror;
  // No --cache: the default folder under XDG_CACHE_HOME.
  std::vector<std::string> args = mirror.args(dir.path() / "unused");
  args.erase(args.begin() + 3, args.begin() + 5);
  const DownloadRun run = run_download(
      dir.path(), args, {"XDG_CACHE_HOME=" + (dir.path() / "xdg").string()});
  ASSERT_EQ(run.status, 0) << run.err;

  const ToolRun local = run_directory_tool(
      dir.path(), {"--out", "local.db", builder_fixture("asn.txt").string(),
                   builder_fixture("net.json").string(),
                   builder_fixture("riswhoisdump.IPv4.gz").string(),
                   builder_fixture("riswhoisdump.IPv6.gz").string(),
                   builder_fixture("vrps.json").string(),
                   builder_fixture("as-rel2.txt").string(),
                   builder_fixture("ix.json").string(),
                   builder_fixture("ixlan.json").string(),
                   builder_fixture("ixpfx.json").string(),
                   builder_fixture("netixlan.json").string(),
                   builder_fixture("asn-ipv4.csv").string(),
                   builder_fixture("asn-ipv6.csv").string()});
  ASSERT_EQ(local.status, 0) << local.err;
  const std::string rows = dump_table(dir.path() / "asn.db", "asn");
  EXPECT_EQ(rows, dump_table(dir.path() / "local.db", "asn"));
  EXPECT_EQ(dump_table(dir.path() / "asn.db", "routes"),
            dump_table(dir.path() / "local.db", "routes"));
  EXPECT_NE(dump_table(dir.path() / "asn.db", "routes").find("|not-found\n"),
            std::string::npos);
  EXPECT_EQ(dump_table(dir.path() / "asn.db", "vrps"),
            dump_table(dir.path() / "local.db", "vrps"));
  EXPECT_NE(dump_table(dir.path() / "asn.db", "vrps").find("|apnic|"),
            std::string::npos);
  EXPECT_EQ(dump_table(dir.path() / "asn.db", "links"),
            dump_table(dir.path() / "local.db", "links"));
  for (const char* table :
       {"exchanges", "exchange_prefixes", "exchange_ports"}) {
    EXPECT_EQ(dump_table(dir.path() / "asn.db", table),
              dump_table(dir.path() / "local.db", table));
  }
  EXPECT_NE(dump_table(dir.path() / "asn.db", "links")
                .find("13335|65546|customer|bgp\n"),
            std::string::npos);
  EXPECT_NE(rows.find("AS13335|Cloudflare|Content|US"), std::string::npos);

  // Provenance: name, url, fetched_at, etag, last_modified, bytes, rows,
  // licence; the bytes are those of the files, decoded where the service
  // compressed them.
  const std::string sources =
      dump_table(dir.path() / "asn.db", "directory_sources");
  const char* names[] = {"ripe",
                         "peeringdb",
                         "ris-v4",
                         "ris-v6",
                         "rpki",
                         "relationships",
                         "peeringdb-ix",
                         "peeringdb-ixlan",
                         "peeringdb-ixpfx",
                         "peeringdb-netixlan",
                         "iplocation-v4",
                         "iplocation-v6"};
  const std::string month =
      kPaths[5].substr(10, 4) + "-" + kPaths[5].substr(14, 2) + "-01";
  const std::string licences[] = {
      "RIPE NCC",
      "PeeringDB Acceptable Use Policy",
      "RIPE NCC, Routing Information Service",
      "RIPE NCC, Routing Information Service",
      "validated by rpki-client's console",
      "The CAIDA AS Relationships Dataset, " + month +
          " (https://www.caida.org/catalog/datasets/as-relationships/), used "
          "under CAIDA's Acceptable Use Agreement for publicly accessible "
          "datasets.",
      "PeeringDB Acceptable Use Policy",
      "PeeringDB Acceptable Use Policy",
      "PeeringDB Acceptable Use Policy",
      "PeeringDB Acceptable Use Policy",
      "CC BY 4.0",
      "CC BY 4.0"};
  std::vector<std::string> lines;
  for (size_t at = 0; at < sources.size();) {
    const size_t end = sources.find('\n', at);
    lines.push_back(sources.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), std::size(kPaths)) << sources;
  for (size_t i = 0; i < std::size(kPaths); ++i) {
    SCOPED_TRACE(lines[i]);
    std::vector<std::string> fields;
    for (size_t at = 0; at <= lines[i].size();) {
      const size_t end = std::min(lines[i].find('|', at), lines[i].size());
      fields.push_back(lines[i].substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[0], names[i]);
    EXPECT_EQ(fields[1], mirror.url(kPaths[i]));
    EXPECT_TRUE(fields[2].starts_with("20") && fields[2].ends_with("Z"));
    EXPECT_TRUE(fields[3].starts_with("\""));  // the ETag
    EXPECT_EQ(fields[4], "Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(fields[5], std::to_string(mirror.body(kPaths[i]).size()));
    EXPECT_GT(std::stoi(fields[6]), 0);
    EXPECT_NE(fields[7].find(licences[i]), std::string::npos);
  }

  const fs::path cache = dir.path() / "xdg" / "tessarin" / "sources";
  std::vector<std::string> cached = file_names(cache);
  EXPECT_EQ(cached.size(), 25u) << ::testing::PrintToString(cached);
  for (const char* name : names) {
    EXPECT_TRUE(fs::exists(cache / (std::string(name) + ".json"))) << name;
  }
  for (const std::string& name : cached) {
    EXPECT_FALSE(name.ends_with(".part")) << name;
  }
  EXPECT_NE(run.out.find("asn.db: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  ripe: downloaded "), std::string::npos) << run.out;
}

TEST(DirectoryBuilderDownload, VrpsTravelCompressedAndAreKeptPlain) {
  TempDir dir;
  SourceMirror mirror;
  const fs::path cache = dir.path() / "cache";
  const DownloadRun run = run_download(dir.path(), mirror.args(cache));
  ASSERT_EQ(run.status, 0) << run.err;

  // The tool asked for a compressed answer and got gzip, fewer bytes than
  // the file.
  const std::string plain = read_file(builder_fixture("vrps.json"));
  const std::vector<SourceMirror::Seen> seen = mirror.requests("/vrps.json");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].status, 200);
  EXPECT_NE(seen[0].accept_encoding.find("gzip"), std::string::npos)
      << seen[0].accept_encoding;
  EXPECT_EQ(seen[0].content_encoding, "gzip");
  EXPECT_LT(seen[0].body_bytes, plain.size() / 2);

  // The cache holds the decoded file, and the directory its VRPs and the
  // routes' states; directory_sources counts the decoded bytes.
  std::string copy;
  for (const std::string& name : file_names(cache)) {
    if (name.starts_with("rpki.") && name.ends_with(".source")) {
      copy = read_file(cache / name);
    }
  }
  EXPECT_EQ(copy, plain);
  const std::string vrps = dump_table(dir.path() / "asn.db", "vrps");
  EXPECT_NE(vrps.find("203.0.113.0/24|13335|24|apnic|"), std::string::npos)
      << vrps;
  // Appended, not "literal" + std::string: GCC 12 at -O3 warns falsely
  // (-Wrestrict) about the copy that inserts a literal in front.
  const std::string row_end = std::string("|")
                                  .append(std::to_string(plain.size()))
                                  .append("|7|Validated ROA payloads");
  EXPECT_NE(
      dump_table(dir.path() / "asn.db", "directory_sources").find(row_end),
      std::string::npos);
  EXPECT_NE(run.out.find(" VRPs ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  rpki: downloaded "), std::string::npos) << run.out;
}

TEST(DirectoryBuilderDownload, SecondRunAsksOnlyWhetherSourcesChanged) {
  TempDir dir;
  SourceMirror mirror;
  const std::vector<std::string> args = mirror.args(dir.path() / "cache");
  ASSERT_EQ(run_download(dir.path(), args).status, 0);
  const std::string before = read_file(dir.path() / "asn.db");
  const ino_t built = inode(dir.path() / "asn.db");

  mirror.forget_requests();
  const DownloadRun again = run_download(dir.path(), args);
  EXPECT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(mirror.requests().size(), std::size(kPaths));
  for (const SourceMirror::Seen& seen : mirror.requests()) {
    SCOPED_TRACE(seen.path);
    EXPECT_EQ(seen.status, 304);
    EXPECT_FALSE(seen.if_none_match.empty());
  }
  // Not even rewritten: the same file, not an equal copy.
  EXPECT_EQ(read_file(dir.path() / "asn.db"), before);
  EXPECT_EQ(inode(dir.path() / "asn.db"), built);
  EXPECT_NE(again.out.find("asn.db: up to date"), std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("  ripe: unchanged at "), std::string::npos)
      << again.out;

  // Another output file is built from the cached copies all the same.
  const DownloadRun other =
      run_download(dir.path(), with(args, {"--out", "other.db"}));
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(dump_table(dir.path() / "other.db", "asn"),
            dump_table(dir.path() / "asn.db", "asn"));

  // One source changes: only it is transferred, and the file is rebuilt.
  mirror.set_body("/asn-ipv6.csv",
                  mirror.body("/asn-ipv6.csv") +
                      "2a00:1450::,2a00:1450:ffff:ffff:ffff:ffff:ffff:ffff,"
                      "64511,Changed Networks\n");
  mirror.forget_requests();
  const DownloadRun changed = run_download(dir.path(), args);
  EXPECT_EQ(changed.status, 0) << changed.err;
  int transferred = 0;
  for (const SourceMirror::Seen& seen : mirror.requests()) {
    transferred += seen.status == 200;
  }
  EXPECT_EQ(transferred, 1);
  EXPECT_EQ(mirror.requests("/asn-ipv6.csv").at(0).status, 200);
  EXPECT_NE(dump_table(dir.path() / "asn.db", "asn")
                .find("AS64511|Changed Networks||"),
            std::string::npos);
  EXPECT_NE(changed.out.find("  iplocation-v6: downloaded "), std::string::npos)
      << changed.out;
}

TEST(DirectoryBuilderDownload, OfflineBuildsFromTheCacheAlone) {
  TempDir dir;
  const fs::path cache = dir.path() / "cache";
  std::vector<std::string> offline_args;
  {
    SourceMirror mirror;
    const std::vector<std::string> args = mirror.args(cache);
    const DownloadRun empty =
        run_download(dir.path(), with(args, {"--offline"}));
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("ripe: no cached copy in " + cache.string()),
              std::string::npos)
        << empty.err;
    EXPECT_NE(empty.err.find("iplocation-v6: no cached copy"),
              std::string::npos)
        << empty.err;
    EXPECT_TRUE(mirror.requests().empty());
    EXPECT_FALSE(fs::exists(dir.path() / "asn.db"));
    ASSERT_EQ(run_download(dir.path(), args).status, 0);
    offline_args = with(args, {"--offline", "--out", "offline.db"});
  }
  // The service is gone; nothing is asked of it.
  const DownloadRun offline = run_download(dir.path(), offline_args);
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(offline.err, "");
  EXPECT_EQ(dump_table(dir.path() / "offline.db", "asn"),
            dump_table(dir.path() / "asn.db", "asn"));
}

}  // namespace
}  // namespace tessarin::testing
