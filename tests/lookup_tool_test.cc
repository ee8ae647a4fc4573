// The real tessarin-lookup program: the lines it reads, from files and from
// standard input, the records it writes for them, its messages and exit
// statuses, and how it refuses a directory it cannot use and stops when
// its reader goes away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lookup_tool/command_line.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/lookup_tool_process.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] =
    "query,prefix,peers,rpki,exchange,asn,name,type,location\r\n";

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A directory of three routes, one of each kind of term's answer.
void write_directory(const fs::path& file) {
  run_sql(file,
          "CREATE TABLE asn (asn, name, type, location);"
          "INSERT INTO asn VALUES ('AS64501', 'Narrow Net', 'Access', 'FR'),"
          "  (64510, 'Block Holder, Inc.', 'NSP', 'US'),"
          "  ('AS64520', 'Six Net', 'NSP', 'SE');");
  write_routes(file, {{64501, "10.0.1.0/24", 200},
                      {64510, "198.51.100.0/22", 250},
                      {64520, "2001:db8::/32", 400}});
}

constexpr char kNarrow[] =
    ",10.0.1.0/24,200,,,AS64501,Narrow Net,Access,FR\r\n";
constexpr char kBlock[] =
    ",198.51.100.0/22,250,,,64510,\"Block Holder, Inc.\",NSP,US\r\n";
constexpr char kSix[] = ",2001:db8::/32,400,,,AS64520,Six Net,NSP,SE\r\n";
constexpr char kNothing[] = ",,,,,,,,\r\n";

TEST(LookupTool, AnswersEachLineOfItsFilesInOrder) {
  TempDir dir;
  write_directory(dir.path() / "asn.db");
  const std::string clean =
      " 10.0.1.7 \r\n# a comment\n\n\t198.51.101.9\n   # indented comment\n"
      "2001:db8::1\r\n9.9.9.9\n::1\n2002::1\n192.0.2.1";
  // Addresses below and above every route of their family among them.
  const std::string clean_out = kHeader + std::string("10.0.1.7") + kNarrow +
                                "198.51.101.9" + kBlock + "2001:db8::1" + kSix +
                                "9.9.9.9" + kNothing + "::1" + kNothing +
                                "2002::1" + kNothing + "192.0.2.1" + kNothing;
  const std::string bad =
      "10.0.1.7\nnot-an-address\n1.2.3.4/33\r\n10.0.1.7 198.51.101.9\n"
      "::ffff:198.51.100.1\n";
  const std::string bad_out = kHeader + std::string("10.0.1.7") + kNarrow +
                              "::ffff:198.51.100.1" + kBlock;
  const std::string bad_err =
      "tessarin-lookup: %s:2: not an IP address or prefix: "
      "\"not-an-address\"\n"
      "tessarin-lookup: %s:3: not an IP address or prefix: \"1.2.3.4/33\"\n"
      "tessarin-lookup: %s:4: not an IP address or prefix: "
      "\"10.0.1.7 198.51.101.9\"\n";
  const std::string overlong = std::string(100000, 'x') + "\n10.0.1.7\n";
  const std::string overlong_err =
      "tessarin-lookup: %s:1: not an IP address or prefix: \"" +
      std::string(80, 'x') + "\"...\n";
  struct Case {
    std::string name;
    std::string input;  // the text of terms.txt
    std::vector<std::string> args;
    bool from_standard_input;
    int status;
    std::string out;
    std::string err;  // %s: how the messages name the input
  } cases[] = {
      {"file", clean, {"terms.txt"}, false, 0, clean_out, ""},
      {"standard input", clean, {}, true, 0, clean_out, ""},
      {"standard input as -", clean, {"-"}, true, 0, clean_out, ""},
      {"bad lines in a file", bad, {"terms.txt"}, false, 1, bad_out, bad_err},
      {"bad lines on standard input", bad, {}, true, 1, bad_out, bad_err},
      {"an overlong line",
       overlong,
       {"terms.txt"},
       false,
       1,
       kHeader + std::string("10.0.1.7") + kNarrow,
       overlong_err},
      {"a file twice, one missing between",
       "10.0.1.7\n",
       {"terms.txt", "missing.txt", "--", "terms.txt"},
       false,
       2,
       kHeader + std::string("10.0.1.7") + kNarrow + "10.0.1.7" + kNarrow,
       "tessarin-lookup: cannot read missing.txt: No such file or directory\n"},
      {"a folder as a file",
       "",
       {"."},
       false,
       2,
       kHeader,
       "tessarin-lookup: cannot read .: Is a directory\n"},
      {"the directory named",
       clean,
       {"--db", "asn.db", "terms.txt"},
       false,
       0,
       clean_out,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir.path() / "terms.txt", c.input);
    const LookupToolRun run = run_lookup_tool(
        dir.path(), c.args,
        c.from_standard_input ? dir.path() / "terms.txt" : fs::path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    std::string err = c.err;
    const std::string name =
        c.from_standard_input ? "standard input" : "terms.txt";
    for (size_t at; (at = err.find("%s")) != std::string::npos;) {
      err.replace(at, 2, name);
    }
    EXPECT_EQ(run.err, err);
  }
}

TEST(LookupTool, AnswersAddressesBeyondTheFirstAndLastRouteStarts) {
  // The index of a family spans only its routes' starts: an address before
  // the first is held by a route from the bottom of the space, if any, and
  // one past the last by whatever holds the end.
  TempDir dir;
  run_sql(dir.path() / "asn.db",
          "CREATE TABLE asn (asn, name, type, location);"
          "INSERT INTO asn VALUES ('AS64501', 'Low Net', 'NSP', 'FR');");
  write_routes(dir.path() / "asn.db", {{64501, "0.0.0.0/8", 200},
                                       {64501, "100.0.0.0/8", 200},
                                       {64501, "2001:db8::/32", 200}});
  const std::string low = ",0.0.0.0/8,200,,,AS64501,Low Net,NSP,FR\r\n";
  const std::string hundred = ",100.0.0.0/8,200,,,AS64501,Low Net,NSP,FR\r\n";
  const struct {
    const char* term;
    std::string records;
  } cases[] = {
      {"0.1.2.3", low},        {"99.1.1.1", kNothing}, {"100.1.1.1", hundred},
      {"200.1.1.1", kNothing}, {"::1", kNothing},      {"3000::1", kNothing},
      {"0.0.0.0/7", low},      {"0.0.0.0/9", low},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    write_text(dir.path() / "terms.txt", std::string(c.term) + "\n");
    const LookupToolRun run = run_lookup_tool(dir.path(), {"terms.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kHeader + (c.term + c.records));
  }
}

TEST(LookupTool, ReadsLinesAcrossItsReadsWhole) {
  // Several megabytes: lines cross the reader's blocks at every offset, and
  // the chunks that the threads answer at once; the records and the
  // messages for the lines that are not terms keep the input's order.
  TempDir dir;
  write_directory(dir.path() / "asn.db");
  std::string input;
  std::string expected = kHeader;
  std::string messages;
  for (int i = 0; i < 150000; ++i) {
    const std::string term = i % 3 == 0 ? "10.0.1." + std::to_string(i % 256)
                             : i % 3 == 1
                                 ? "2001:db8::" + std::to_string(i % 10000)
                                 : "#comment " + std::to_string(i);
    if (i % 997 == 500) {
      input += "bad " + std::to_string(i) + "\n";
      messages += "tessarin-lookup: terms.txt:" + std::to_string(i + 1) +
                  ": not an IP address or prefix: \"bad " + std::to_string(i) +
                  "\"\n";
      continue;
    }
    input += term + (i % 2 == 0 ? "\r\n" : "\n");
    if (i % 3 == 0) expected += term + kNarrow;
    if (i % 3 == 1) expected += term + kSix;
  }
  write_text(dir.path() / "terms.txt", input);
  const LookupToolRun run = run_lookup_tool(dir.path(), {"terms.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, messages);
  EXPECT_TRUE(run.out == expected) << "the records differ";
}

TEST(LookupTool, HelpVersionAndWrongCommandLines) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, lookup_tool::help_text(), ""},
      {{"-h", "terms.txt"}, 0, lookup_tool::help_text(), ""},
      {{"--version"}, 0, lookup_tool::version_text(), ""},
      {{"--bogus"},
       2,
       "",
       "tessarin-lookup: unknown option --bogus\n"
       "Try 'tessarin-lookup --help'.\n"},
      {{"terms.txt", "--db"},
       2,
       "",
       "tessarin-lookup: --db needs a FILE\nTry 'tessarin-lookup --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const LookupToolRun run = run_lookup_tool(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_NE(lookup_tool::help_text().find("Usage: tessarin-lookup [--db FILE]"),
            std::string::npos);
  // The version is CMake's (the package test holds it to the package's).
  EXPECT_EQ(lookup_tool::version_text().substr(0, 27),
            "tessarin-lookup (Tessarin) ");
}

TEST(LookupTool, RefusesADirectoryItCannotUseBeforeAnyOutput) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> write;  // the file asn.db, if any
    std::string err;
  } cases[] = {
      {"missing", nullptr,
       "tessarin-lookup: asn.db: no such file; the console's directory is "
       "built by tessarin-directory --download\n"},
      {"not SQLite",
       [](const fs::path& file) {
         std::ofstream(file) << "13335 CLOUDFLARENET - Cloudflare, Inc., US\n"
                             << std::string(4096, '.');
       },
       "tessarin-lookup: asn.db: cannot read it: file is not a database\n"},
      {"no routes table",
       [](const fs::path& file) {
         run_sql(file, "CREATE TABLE asn (asn, name, type, location);");
       },
       "tessarin-lookup: asn.db: it holds no routes; build it with the "
       "routing sources: tessarin-directory --download\n"},
      {"no routes in the table",
       [](const fs::path& file) {
         run_sql(file, "CREATE TABLE asn (asn, name, type, location);");
         write_routes(file, {});
       },
       "tessarin-lookup: asn.db: its routes table is empty; build it with "
       "the routing sources: tessarin-directory --download\n"},
      {"no asn table",
       [](const fs::path& file) {
         run_sql(file, "CREATE TABLE other (x);");
         write_routes(file, {{64501, "10.0.1.0/24", 200}}, {true, false});
       },
       "tessarin-lookup: asn.db: no such table: asn (prepare statement)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.write) c.write(dir.path() / "asn.db");
    write_text(dir.path() / "terms.txt", "10.0.1.7\n");
    const LookupToolRun run = run_lookup_tool(dir.path(), {"terms.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // Only read: a missing directory stays missing.
    EXPECT_EQ(fs::exists(dir.path() / "asn.db"), c.write != nullptr);
  }
}

TEST(LookupTool, AReaderThatGoesAwayEndsItQuietly) {
  // A thousand terms of 2,000 routes each: some 100 MB of records, far more
  // than a pipe holds, so the tool is still writing when its reader goes.
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  run_sql(file, "CREATE TABLE asn (asn, name, type, location);");
  write_routes(file, host_routes(2000, 64512, 100, 50));
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "10.0.0.0/16\n";
  write_text(dir.path() / "terms.txt", input);

  PipedLookupTool tool(dir.path(), {"terms.txt"});
  const std::string first = tool.read(256 * 1024);
  const std::string header =
      "query,prefix,peers,rpki,exchange,asn,name,type,location";
  EXPECT_EQ(first.substr(0, header.size()), header);
  EXPECT_EQ(first.size(), 256u * 1024) << "the output ended early";
  tool.close_output();
  EXPECT_EQ(tool.wait(30), 0);
  EXPECT_EQ(tool.standard_error(), "");
}

TEST(LookupTool, AnswersAPipeAsItsLinesComeAndEndsWhenItsReaderGoes) {
  TempDir dir;
  write_directory(dir.path() / "asn.db");
  PipedLookupTool tool(dir.path(), {}, /*piped_input=*/true);
  // Each line's records come while the input stays open.
  const struct {
    std::string line;
    std::string out;
  } lines[] = {
      {"10.0.1.7\n", kHeader + std::string("10.0.1.7") + kNarrow},
      {"not-an-address\n198.51.101.9\n", "198.51.101.9" + std::string(kBlock)},
      {"2001:db8::1\r\n", "2001:db8::1" + std::string(kSix)},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.line);
    ASSERT_TRUE(tool.write_input(line.line));
    EXPECT_EQ(tool.read(line.out.size()), line.out);
  }
  // The next records meet a closed pipe: the run ends at once, with the
  // input still open and every thread that waits for it called off.
  tool.close_output();
  tool.write_input("10.0.1.7\n");
  EXPECT_EQ(tool.wait(30), 0);
  EXPECT_EQ(tool.standard_error(),
            "tessarin-lookup: standard input:2: not an IP address or prefix: "
            "\"not-an-address\"\n");
}

}  // namespace
}  // namespace tessarin::testing
