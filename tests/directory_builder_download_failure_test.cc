// tessarin-directory --download when a source fails: which failures are
// tried again and after how long, the cached copy standing in with a
// warning, exit status 1 with the old directory untouched when there is
// none, a certificate that fails verification, the PeeringDB key, and an
// interrupt in the middle of a transfer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/console_process.h"
#include "tests/directory_builder_download_mirror.h"
#include "tests/directory_builder_download_support.h"
#include "tests/directory_builder_support.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::duration;

// The first list is taken by value, so a caller's arguments stay as they were for the next run.
// The additions go to the end because tests use them to override a flag given earlier, such as
// --cache or --source.
std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The search goes on one character after each hit, so overlapping hits would count too; the
// phrases looked for here cannot overlap themselves.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A directory built from local files, to be left alone by failed runs.
std::string build_old_directory(const fs::path& dir) {
  // Returns the file's bytes for a later comparison. The status is checked with EXPECT because
  // ASSERT can only be used in functions that return void.
  const ToolRun old =
      run_directory_tool(dir, {builder_fixture("asn-ipv6.csv").string()});
  EXPECT_EQ(old.status, 0) << old.err;
  return read_file(dir / "asn.db");
}

// Each case queues its answers for one source and lets the others succeed. Three tries are the
// limit: after one bad answer the second request gets the real file, while three bad ones use up
// the tries and the run fails. A 401 or 404 ends it at the first request.
TEST(DirectoryBuilderDownloadFailure, PassingFailuresAreTriedAgain) {
  const std::string v6 = read_file(builder_fixture("asn-ipv6.csv"));
  struct Case {
    const char* name;
    std::vector<Script> answers;  // the first answers for /asn-ipv6.csv
    size_t requests;              // for it in all
    double min_gap, max_gap;      // seconds between the first two
    int status;
  } cases[] = {
      {"429 with Retry-After: 1", {answer_status(429, "1")}, 2, 0.95, 1.9, 0},
      // The server's wish is capped by --max-retry-wait 1.
      {"429 asking for an hour", {answer_status(429, "3600")}, 2, 0.95, 1.9, 0},
      {"503, then success", {answer_status(503)}, 2, 0.95, 1.9, 0},
      {"transfer cut short", {answer_cut(v6)}, 2, 0.95, 1.9, 0},
      {"5xx three times",
       {answer_status(502), answer_status(503), answer_status(500)},
       3,
       0.95,
       1.9,
       1},
      {"cut three times",
       {answer_cut(v6), answer_cut(v6), answer_cut(v6)},
       3,
       0.95,
       1.9,
       1},
      {"404 is not tried again", {answer_status(404)}, 1, 0, 0, 1},
      {"401 is not tried again", {answer_status(401)}, 1, 0, 0, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder, so no cached copy from an earlier case can stand in for the
    // failing source.
    TempDir dir;
    const std::string old = build_old_directory(dir.path());
    SourceMirror mirror;
    mirror.queue("/asn-ipv6.csv", c.answers);
    const fs::path cache = dir.path() / "cache";
    const DownloadRun run = run_download(
        dir.path(), with(mirror.args(cache), {"--max-retry-wait", "1"}));
    EXPECT_EQ(run.status, c.status) << run.err;
    const auto seen = mirror.requests("/asn-ipv6.csv");
    ASSERT_EQ(seen.size(), c.requests) << run.err;
    if (c.requests > 1) {
      // The time is taken between arrivals at the mirror. The wait is one second in all the
      // retried cases, even where the server asks for 3600, so the bounds allow a little timer
      // slack below and some connection time above.
      const double gap = duration<double>(seen[1].at - seen[0].at).count();
      EXPECT_GE(gap, c.min_gap);
      EXPECT_LE(gap, c.max_gap);
    }
    // The first attempt is announced as "downloading" and only the later ones as "try", so three
    // requests leave one line of the first kind and two of the second.
    EXPECT_EQ(count_of(run.err, "iplocation-v6: downloading "), 1u) << run.err;
    EXPECT_EQ(count_of(run.err, "iplocation-v6: try "), c.requests - 1)
        << run.err;
    if (c.status == 0) {
      // Whole, never the half of a cut transfer. (Appended: GCC 12 at -O3
      // warns falsely about "literal" + std::string.)
      EXPECT_NE(dump_table(dir.path() / "asn.db", "directory_sources")
                    .find(std::string("|")
                              .append(std::to_string(v6.size()))
                              .append("|")),
                std::string::npos);
      // The remaining checks are about a run that failed, so the successful cases stop here.
      continue;
    }
    EXPECT_EQ(read_file(dir.path() / "asn.db"), old);
    EXPECT_NE(
        run.err.find("tessarin-directory: iplocation-v6: cannot download " +
                     mirror.url("/asn-ipv6.csv") + ": "),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("no copy is cached; asn.db left as it was\n"),
              std::string::npos)
        << run.err;
    // The other sources arrived whole and were kept; the failed one left
    // nothing behind.
    EXPECT_TRUE(fs::exists(cache / "iplocation-v4.json"));
    // A cached record for the failed source would let a later run treat the download as present.
    EXPECT_FALSE(fs::exists(cache / "iplocation-v6.json"));
    EXPECT_EQ(file_names(cache).size(), 23u)
        << ::testing::PrintToString(file_names(cache));
  }

  // A connection refused is tried again too.
  TempDir dir;
  SourceMirror mirror;
  const std::string refused =
      "https://127.0.0.1:" + std::to_string(closed_port()) + "/asn-ipv6.csv";
  // The added --source comes after the mirror's own entry for iplocation-v6 and replaces it. A
  // wait of 0 keeps the test quick; the number of tries does not change, so two "try" lines mean
  // three attempts.
  const DownloadRun run = run_download(
      dir.path(),
      with(mirror.args(dir.path() / "cache"),
           {"--max-retry-wait", "0", "--source", "iplocation-v6=" + refused}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(count_of(run.err, "iplocation-v6: try "), 2u) << run.err;
  EXPECT_NE(run.err.find("iplocation-v6: cannot download " + refused +
                         ": Couldn't connect to server"),
            std::string::npos)
      << run.err;
}

TEST(DirectoryBuilderDownloadFailure, CachedCopyStandsInWithAWarning) {
  TempDir dir;
  SourceMirror mirror;
  const std::vector<std::string> args = mirror.args(dir.path() / "cache");
  // This run fills the cache that the second run falls back on.
  ASSERT_EQ(run_download(dir.path(), args).status, 0);
  const std::string rows = dump_table(dir.path() / "asn.db", "asn");
  mirror.set_body("/net.json", "{\"data\": []}");  // changed, but unreachable
  // Only one 403 is queued. If the tool tried again, it would get the changed body, the warning
  // would be missing and the rows would differ, so the test also shows that a 403 is final.
  mirror.queue("/net.json", {answer_status(403)});
  const DownloadRun run = run_download(dir.path(), args);
  EXPECT_EQ(run.status, 0) << run.err;
  // The expected text stops at "20", the first digits of the year, because the rest of the time
  // stamp differs from run to run.
  EXPECT_NE(run.err.find("tessarin-directory: warning: peeringdb: cannot "
                         "download " +
                         mirror.url("/net.json") +
                         ": HTTP 403; using the cached copy of 20"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" second"), std::string::npos) << run.err;  // age
  EXPECT_NE(run.out.find("  peeringdb: the cached copy of "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("; the download failed: HTTP 403"), std::string::npos)
      << run.out;
  // The body now on offer has no networks at all, so equal rows mean that the cached copy was
  // used.
  EXPECT_EQ(dump_table(dir.path() / "asn.db", "asn"), rows);
}

TEST(DirectoryBuilderDownloadFailure, UntrustedCertificateIsNotTriedAgain) {
  struct Case {
    const char* name;
    PrefixTestService::Certificate certificate;
    std::string ca_file;  // empty: the system's authorities only
  } cases[] = {
      {"name not in the certificate",
       PrefixTestService::Certificate::kWrongName,
       PrefixTestService::ca_file()},
      {"unknown authority", PrefixTestService::Certificate::kGood,
       PrefixTestService::other_ca_file()},
      {"test authority not added", PrefixTestService::Certificate::kGood, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string old = build_old_directory(dir.path());
    SourceMirror mirror(c.certificate);
    std::vector<std::string> args = mirror.args(dir.path() / "cache");
    // Removes the flag and its file at positions 1 and 2, so this relies on the order in which the
    // mirror lists its arguments. Each case then adds its own authority file or none.
    args.erase(args.begin() + 1, args.begin() + 3);  // --ca-file FILE
    if (!c.ca_file.empty()) args = with(args, {"--ca-file", c.ca_file});
    const DownloadRun run =
        run_download(dir.path(), with(args, {"--max-retry-wait", "1"}));
    EXPECT_EQ(run.status, 1);
    // Waiting cannot mend a certificate, so there must be no second try even though a retry wait
    // is allowed.
    EXPECT_EQ(run.err.find("trying again"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ripe: failed: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("certificate"), std::string::npos) << run.err;
    // Verification fails during the TLS handshake, before any HTTP request is sent, so the mirror
    // has seen none.
    EXPECT_TRUE(mirror.requests().empty());
    EXPECT_EQ(read_file(dir.path() / "asn.db"), old);
  }
}

TEST(DirectoryBuilderDownloadFailure, ApiKeyIsSentToPeeringDbAndNeverShown) {
  TempDir dir;
  SourceMirror mirror;
  const std::string key = "k3y-0f-th3-t3st-8a41c9";
  const std::vector<std::string> env = {"PEERINGDB_API_KEY=" + key};
  const fs::path cache = dir.path() / "cache";
  const std::vector<std::string> args = mirror.args(cache);
  std::vector<DownloadRun> runs;
  // The runs are collected so that the output of all four, successful or not, can be searched for
  // the key at the end.
  runs.push_back(run_download(dir.path(), args, env));
  ASSERT_EQ(runs.back().status, 0) << runs.back().err;
  for (const SourceMirror::Seen& seen : mirror.requests()) {
    SCOPED_TRACE(seen.path);
    const bool peeringdb =
        seen.path == "/net.json" || seen.path == "/ix.json" ||
        seen.path == "/ixlan.json" || seen.path == "/ixpfx.json" ||
        seen.path == "/netixlan.json";
    // The five PeeringDB paths must carry the key, and the requests to the other sources must have
    // no authorization at all.
    EXPECT_EQ(seen.authorization, peeringdb ? "Api-Key " + key : "");
  }
  // Refused, with the cached copy standing in; then refused with none.
  mirror.set_body("/net.json", "{\"data\": []}");
  mirror.queue("/net.json", {answer_status(401)});
  runs.push_back(run_download(dir.path(), args, env));
  EXPECT_EQ(runs.back().status, 0) << runs.back().err;
  // The earlier 401 was used up by the run before, so another has to be queued. This time the
  // later --cache names an empty folder, no copy can stand in, and the run fails.
  mirror.queue("/net.json", {answer_status(401)});
  runs.push_back(run_download(
      dir.path(), with(args, {"--cache", (dir.path() / "empty").string()}),
      env));
  EXPECT_EQ(runs.back().status, 1) << runs.back().err;
  // The help text is printed with the key in the environment too, in case it shows current
  // settings.
  runs.push_back(run_download(dir.path(), with(args, {"--help"}), env));

  for (const DownloadRun& run : runs) {
    EXPECT_EQ(run.out.find(key), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(key), std::string::npos) << run.err;
  }
  std::vector<fs::path> files = {dir.path() / "asn.db"};
  // Both cache folders are searched, the second having been filled by the failed run, since a
  // refused request could leave the key in a stored record.
  for (const fs::path& folder : {cache, dir.path() / "empty"}) {
    for (const std::string& name : file_names(folder)) {
      files.push_back(folder / name);
    }
  }
  for (const fs::path& file : files) {
    EXPECT_EQ(read_file(file).find(key), std::string::npos) << file;
  }
}

TEST(DirectoryBuilderDownloadFailure, InterruptKeepsFileAndCacheWhole) {
  TempDir dir;
  SourceMirror mirror;
  const fs::path cache = dir.path() / "cache";
  const std::vector<std::string> args = mirror.args(cache);
  ASSERT_EQ(run_download(dir.path(), args).status, 0);
  const std::string before = read_file(dir.path() / "asn.db");
  const std::vector<std::string> cached = file_names(cache);
  // This is the record of the very source whose transfer is cut off below, so it shows whether a
  // half-done download touches it.
  const std::string record = read_file(cache / "iplocation-v4.json");

  // A changed source whose transfer stalls half way.
  const std::string changed =
      mirror.body("/asn-ipv4.csv") + "9.9.9.0,9.9.9.255,19281,Quad9\n";
  mirror.set_body("/asn-ipv4.csv", changed);
  mirror.queue("/asn-ipv4.csv", {answer_slowly(mirror.service(), changed, 30)});
  // Clears what the first run asked for; otherwise the loop below would see an old request and the
  // signal could come before the transfer began.
  mirror.forget_requests();
  const pid_t tool = start_download(dir.path(), args);
  // Waits for the request to arrive, for at most 500 times 10 ms, or 5 seconds, so a tool that
  // does not start cannot hang the test.
  for (int i = 0; i < 500 && mirror.requests("/asn-ipv4.csv").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The request has arrived but its answer may not have begun, so this pause lets part of the body
  // through before the signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto interrupted = std::chrono::steady_clock::now();
  kill(tool, SIGINT);
  const DownloadRun run = finish_download(tool, dir.path());
  // The limit shows that the tool breaks off the stalled transfer instead of waiting for it to
  // finish.
  EXPECT_LT(
      duration<double>(std::chrono::steady_clock::now() - interrupted).count(),
      2.0);
  // 130 is the shell's convention for a process ended by SIGINT: 128 plus signal number 2.
  EXPECT_EQ(run.status, 130);
  EXPECT_NE(run.err.find("tessarin-directory: interrupted; asn.db left as it "
                         "was\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_file(dir.path() / "asn.db"), before);
  // The same names as before mean that no partly written file was left in the cache.
  EXPECT_EQ(file_names(cache), cached);
  EXPECT_EQ(read_file(cache / "iplocation-v4.json"), record);
}

}  // namespace
}  // namespace tessarin::testing
