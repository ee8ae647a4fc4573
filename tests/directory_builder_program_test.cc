// The real tessarin-directory program: its command line, exit statuses and
// output; and the real console serving what it built, also while it
// rebuilds the file underneath.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "directory_builder/command_line.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/http_exchange.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> fixture_args() {
  return {builder_fixture("asn.txt").string(),
          builder_fixture("net.json").string(),
          builder_fixture("asn-ipv4.csv").string(),
          builder_fixture("asn-ipv6.csv").string()};
}

TEST(DirectoryBuilderTool, ExitStatusesAndOutput) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected start of standard output
    std::string err;  // expected standard error
    bool built;       // asn.db exists afterwards
  } cases[] = {
      {{"--help"}, 0, directory_builder::help_text(), "", false},
      {{},
       2,
       "",
       "tessarin-directory: no SOURCE given\n"
       "Try 'tessarin-directory --help'.\n",
       false},
      {{"--format", "xml", "a"},
       2,
       "",
       "tessarin-directory: unknown format \"xml\" (use ripe, peeringdb, "
       "iplocation, ris, rpki, relationships, peeringdb-exchanges, "
       "peeringdb-dump or auto)\nTry "
       "'tessarin-directory --help'.\n",
       false},
      {{builder_fixture("asn.txt").string(), "missing.json"},
       1,
       "",
       "tessarin-directory: cannot open missing.json: No such file or "
       "directory; asn.db left as it was\n",
       false},
      {{builder_fixture("asn-ipv6.csv").string()},
       0,
       "asn.db: 3 rows written. " + builder_fixture("asn-ipv6.csv").string() +
           " [iplocation]: 3 records, filled 3 rows.\n",
       "",
       true},
      {{"-o", "other.db", builder_fixture("asn-ipv6.csv").string()},
       0,
       "other.db: 3 rows written.",
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove(dir.path() / "asn.db");
    const ToolRun run = run_directory_tool(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "");
    }
    // Standard error is no terminal here, so no progress line either.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(fs::exists(dir.path() / "asn.db"), c.built);
  }
}

TEST(DirectoryBuilderTool, ReadsStandardInputWithANamedFormat) {
  TempDir dir;
  const ToolRun named = run_directory_tool(
      dir.path(), {"--format", "peeringdb", "-"}, builder_fixture("net.json"));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out.substr(0, 28), "asn.db: 9 rows written. - [p");
  // Without a format a pipe cannot be looked into; a redirected file can.
  const ToolRun detected = run_directory_tool(dir.path(), {"-o", "x.db", "-"},
                                              builder_fixture("asn-ipv6.csv"));
  EXPECT_EQ(detected.status, 0) << detected.err;
  EXPECT_EQ(detected.out.substr(0, 22), "x.db: 3 rows written. ");
}

TEST(DirectoryBuilderTool, InterruptLeavesTheOldDirectory) {
  TempDir dir;
  ASSERT_EQ(
      run_directory_tool(dir.path(), {builder_fixture("asn-ipv6.csv").string()})
          .status,
      0);
  const std::string before = read_file(dir.path() / "asn.db");
  struct Case {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    // A pipe that delivers a few ranges and then stalls, as a download can:
    // the interrupt must end the read that waits on it.
    const fs::path feed = dir.path() / "feed";
    ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
    const pid_t tool =
        start_directory_tool(dir.path(), {"--format", "iplocation", "feed"});
    int writer = -1;
    for (int i = 0; i < 500 && writer < 0; ++i) {
      writer = open(feed.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(writer, 0) << "the tool never opened the pipe";
    const std::string ranges = "1.0.0.0,1.0.0.255,13335,Cloudflare\n";
    ASSERT_EQ(write(writer, ranges.data(), ranges.size()),
              static_cast<ssize_t>(ranges.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(tool, c.signal);
    // A tool that ignored the interrupt would wait on the pipe for ever; the
    // end of the pipe then lets it finish, and the checks below fail.
    siginfo_t info = {};
    for (int i = 0; i < 500; ++i) {
      info.si_pid = 0;
      waitid(P_PID, tool, &info, WEXITED | WNOHANG | WNOWAIT);
      if (info.si_pid == tool) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(info.si_pid, tool) << "still waiting on the pipe";
    close(writer);
    const ToolRun run = finish_directory_tool(tool, dir.path());
    fs::remove(feed);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err,
              "tessarin-directory: interrupted; asn.db left as it was\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(dir.path() / "asn.db"), before);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"asn.db"});
}

// Posts a search to the console and returns the page.
std::string search(std::string_view body) {
  const HttpReply reply = post(kConsolePort, "/", body);
  return reply.complete && reply.status == 200
             ? reply.body
             : "status " + std::to_string(reply.status) + ": " + reply.raw;
}

TEST(ProgramDirectoryBuilder, ConsoleFindsBuiltRowsByBothSpellings) {
  TempDir dir;
  const ToolRun run = run_directory_tool(dir.path(), fixture_args());
  ASSERT_EQ(run.status, 0) << run.err;
  ConsoleProcess console(dir.path());
  ASSERT_TRUE(console.wait_until_listening()) << console.standard_error();

  struct Case {
    const char* body;
    const char* row;
  } cases[] = {
      {"search_term=AS13335&search_by=ASN",
       "<td><a class=\"asn-link\" "
       "href=\"/as/13335\">AS13335</a></td><td>Cloudflare</td><td>Content</"
       "td><td>US</td>"},
      {"search_term=13335&search_by=ASN",
       "<td><a class=\"asn-link\" "
       "href=\"/as/13335\">AS13335</a></td><td>Cloudflare</td><td>Content</"
       "td><td>US</td>"},
      {"search_term=AT%26T&search_by=Name",
       "<td><a class=\"asn-link\" "
       "href=\"/as/7018\">AS7018</a></td><td>AT&amp;T</td><td>NSP</td><td>US</"
       "td>"},
      {"search_term=Telef%C3%B3nica&search_by=Name",
       "<td><a class=\"asn-link\" "
       "href=\"/as/13184\">AS13184</a></td><td>TELEFONICA-DE Telef\xC3\xB3nica "
       "Germany GmbH "
       "&amp; Co. OHG</td><td></td><td>DE</td>"},
      {"search_term=Route+Server&search_by=Type",
       "<td><a class=\"asn-link\" href=\"/as/6695\">AS6695</a></td><td>DE-CIX "
       "Frankfurt Route Servers</td>"
       "<td>Route Server</td><td></td>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_NE(search(c.body).find(c.row), std::string::npos);
  }
  EXPECT_NE(
      search("search_term=ZZ&search_by=Location").find("No results found."),
      std::string::npos);
}

TEST(ProgramDirectoryBuilder, ConsoleKeepsServingWhileTheToolRebuilds) {
  TempDir dir;
  ASSERT_EQ(run_directory_tool(dir.path(), fixture_args()).status, 0);
  ConsoleProcess console(dir.path());
  ASSERT_TRUE(console.wait_until_listening()) << console.standard_error();

  std::atomic<bool> rebuilding = true;
  std::atomic<int> searches = 0;
  std::vector<std::string> faults;
  std::thread searcher([&] {
    while (rebuilding) {
      const std::string page = search("search_term=13335&search_by=ASN");
      if (page.find("<td><a class=\"asn-link\" "
                    "href=\"/as/13335\">AS13335</a></td>") ==
          std::string::npos) {
        faults.push_back(page.substr(0, 800));
      }
      ++searches;
    }
  });
  const std::vector<std::string> registry_only = {
      builder_fixture("asn.txt").string()};
  for (int i = 0; i < 12; ++i) {
    const ToolRun run =
        run_directory_tool(dir.path(), i % 2 ? fixture_args() : registry_only);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  rebuilding = false;
  searcher.join();
  EXPECT_EQ(faults.size(), 0u)
      << "first: " << (faults.empty() ? "" : faults.front());
  EXPECT_GT(searches.load(), 0);
}

}  // namespace
}  // namespace tessarin::testing
