// The VRP lists validators write: every form read into the same vrps rows,
// malformed VRPs counted with their reasons, the forms recognised by
// content, and a cut or foreign file stopping the build with the old
// directory kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory_builder/build.h"
#include "directory_builder/readers/rpki_json.h"
#include "directory_builder/readers/sources.h"
#include "tests/console_process.h"
#include "tests/directory_builder_download_support.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;
using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::dump_table;
using ::tessarin::testing::read_file;
using ::tessarin::testing::run_directory_tool;
using ::tessarin::testing::TempDir;
using ::tessarin::testing::ToolRun;

// Keeps what a VRP reader hands over, as "prefix|asn|max_bits|ta".
struct VrpCollector : VrpSink {
  // Both lists keep the order of the calls, so a test that compares them whole also checks the
  // order in which VRPs and reasons arrive.
  std::vector<std::string> vrps;
  std::vector<std::string> rejections;
  void accept(const VrpRecord& vrp) override {
    // max_bits counts in the 16-byte form, where an IPv4 length has 96 added: a maximum length of
    // 24 shows as 120, while an IPv6 one of 48 stays 48.
    vrps.push_back(std::string(vrp.text) + "|" + std::to_string(vrp.asn) + "|" +
                   std::to_string(vrp.max_bits) + "|" + std::string(vrp.ta));
  }
  void reject(std::string reason) override {
    rejections.push_back(std::move(reason));
  }
};

// The VRPs every fixture form holds, in their order, as VrpCollector
// writes them (trust anchors aside).
const std::vector<std::string> kFixtureVrps = {
    "203.0.113.0/24|13335|120",
    "10.0.0.0/16|15169|116",
    "172.16.0.0/12|0|120",
    "192.168.0.0/16|0|120",
    "192.168.0.0/16|1299|120",
    "198.51.100.0/24|2200|120",
    "198.51.100.77/24|2200|121",
    "100.64.1.0/24|4134|120",
    "2001:db8::/32|13335|48",
    "::ffff:198.18.0.0/111|65546|120",
    "::/8|6939|128",
    "203.0.113.0/24|13335|120",
    "2001:db8:ffff::/48|4294967295|128"};
// Paired with kFixtureVrps by index, so the two lists must stay the same length. The twelfth VRP
// repeats the first under ripe instead of apnic, which is what shows whose trust anchor a build
// keeps.
const std::vector<std::string> kFixtureTas = {
    "apnic", "arin", "ripe",   "ripe",    "ripe", "ripe", "ripe",
    "apnic", "ripe", "lacnic", "afrinic", "ripe", "arin"};

// Malformed entries sit between the good ones in the fixtures, so a reader has to carry on after
// each rejection. The roa numbers start at 1 and count rejected entries too: the 13 good and 8 bad
// ones in vrps.json are roas 1 to 21.
TEST(DirectoryBuilderRpkiSources, EveryFormReadsTheSameVrps) {
  struct Case {
    const char* file;
    // False for a form without a trust anchor column; its expected rows then end in a bare "|".
    bool has_ta;
    std::vector<std::string> rejections;
  } cases[] = {
      {"vrps.json",  // rpki-client -j, console.rpki-client.org/vrps.json
       true,
       {"roa 3: the ASN is not an AS number",
        "roa 5: the prefix is not an IP prefix",
        "roa 7: the maximum length is shorter than the prefix",
        "roa 9: the maximum length is beyond the family's",
        "roa 11: the maximum length is beyond the family's",
        "roa 13: has no \"prefix\"", "roa 15: is not an object",
        "roa 17: the ASN is not an AS number"}},
      {"vrps-routinator.json",  // routinator vrps -f json
       true,
       {"roa 3: the ASN is not an AS number",
        "roa 6: the prefix is not an IP prefix",
        "roa 10: the ASN is not an AS number"}},
      {"vrps-jsonext.json",  // routinator vrps -f jsonext
       true,
       {"roa 4: has no \"maxLength\""}},
      {"vrps.csv",  // routinator vrps -f csv
       true,
       {"line 6: the maximum length is shorter than the prefix",
        "line 10: fewer than 4 fields"}},
      {"vrps-compat.csv",  // routinator vrps -f csvcompat
       true,
       {"line 4: unterminated or misplaced quote"}},
      {"vrps-ext.csv", false, {}},  // routinator vrps -f csvext
      {"vrps-rpki-client.csv",      // rpki-client -c
       true,
       {"line 15: the ASN is not an AS number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // No format is passed, so the check below also covers recognition of each fixture by what it
    // holds.
    OpenedSource source = open_source(builder_fixture(c.file), std::nullopt);
    EXPECT_EQ(source.format, SourceFormat::kRpkiVrps);
    ::tessarin::testing::CollectingSink records;
    // read_source takes a sink for every kind of record, whatever the source is. A VRP list must
    // reach the VRP sink alone, so any call to this one or the two after it fails the test at
    // once.
    struct NoRoutes : RouteSink {
      void accept(const RouteRecord&) override { ADD_FAILURE(); }
      void skip(RouteSkip) override { ADD_FAILURE(); }
      void reject(std::string) override { ADD_FAILURE(); }
    } routes;
    struct NoLinks : LinkSink {
      void accept(const LinkRecord&) override { ADD_FAILURE(); }
      void reject(std::string) override { ADD_FAILURE(); }
    } links;
    struct NoExchanges : ExchangeSink {
      void accept(const ExchangeRecord&) override { ADD_FAILURE(); }
      void accept(const LanRecord&) override { ADD_FAILURE(); }
      void accept(const LanPrefixRecord&) override { ADD_FAILURE(); }
      void accept(const PortRecord&) override { ADD_FAILURE(); }
      void reject(std::string) override { ADD_FAILURE(); }
    } exchanges;
    // Made anew for each file, since the collector only appends and would otherwise carry rows
    // into the next case.
    VrpCollector vrps;
    read_source(source, c.file, records, routes, vrps, links, exchanges);
    std::vector<std::string> expected;
    for (size_t i = 0; i < kFixtureVrps.size(); ++i) {
      expected.push_back(kFixtureVrps[i] + "|" +
                         (c.has_ta ? kFixtureTas[i] : ""));
    }
    EXPECT_EQ(vrps.vrps, expected);
    EXPECT_EQ(vrps.rejections, c.rejections);
    // Unlike the sinks above, this one collects instead of failing, so its emptiness has to be
    // checked after the read.
    EXPECT_TRUE(records.records.empty());
  }
}

// Compares the finished tables, not the records handed over, so the merging of repeats and the
// stored form of each prefix must come out alike for every form as well.
TEST(DirectoryBuilderRpkiSources, EveryFormBuildsTheSameTable) {
  TempDir dir;
  // Each fixture gets a database named after it, so the reference is still there while the others
  // are built and compared with it.
  const auto build = [&](const char* file) {
    const fs::path out = dir.path() / (std::string(file) + ".db");
    const BuildReport report =
        build_directory(out,
                        {{builder_fixture("asn-ipv6.csv"), std::nullopt},
                         {builder_fixture(file), std::nullopt}},
                        {});
    EXPECT_EQ(report.vrps, 12u) << file;
    return out;
  };
  const fs::path reference = build("vrps.json");
  // Two dumps that failed with the same message would compare equal, so the reference is checked
  // for one before anything is held against it.
  ASSERT_EQ(dump_table(reference, "vrps").find("error"), std::string::npos);
  for (const char* file :
       {"vrps-routinator.json", "vrps-jsonext.json", "vrps.csv",
        "vrps-compat.csv", "vrps-rpki-client.csv"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(dump_table(build(file), "vrps"), dump_table(reference, "vrps"));
  }
  // csvext names no trust anchor: the same rows with ta empty.
  const fs::path ext = build("vrps-ext.csv");
  std::string expected = dump_table(reference, "vrps");
  for (const char* ta :
       {"|apnic|", "|arin|", "|ripe|", "|lacnic|", "|afrinic|"}) {
    // The bars on both sides limit the match to a whole column: "|apnic|" becomes "||". The search
    // can restart from the beginning each time because the replacement no longer holds the name,
    // so the loop ends.
    for (size_t at = expected.find(ta); at != std::string::npos;
         at = expected.find(ta)) {
      expected.replace(at, std::string(ta).size(), "||");
    }
  }
  EXPECT_EQ(dump_table(ext, "vrps"), expected);
}

// An in-memory text as a file, which has no size to read ahead of it, like
// a pipe.
VrpCollector read_json(const std::string& text) {
  // fmemopen wants a writable buffer and reads from it in place. The copy is declared before the
  // file so that it is destroyed after the file is closed.
  std::string buffer = text;
  // Closes the file on every way out, also when the reader throws on bad JSON; a null file is not
  // passed to fclose.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      fmemopen(buffer.data(), buffer.size(), "r"), std::fclose);
  if (!file) throw std::runtime_error("fmemopen failed");
  VrpCollector collector;
  read_rpki_json(file.get(), "text", collector);
  return collector;
}

// Numbers are judged by their spelling, not their value: 64496.0 and 2.4e1 are rejected though
// both equal whole numbers, while "24" as text is taken and gives 96 + 24 = 120. A null member is
// reported differently from a missing one, and an empty object only for the first member it lacks.
TEST(DirectoryBuilderRpkiSources, JsonValuesInTheirOtherSpellings) {
  struct Case {
    std::string json;
    std::vector<std::string> vrps;
    std::vector<std::string> rejections;
  } cases[] = {
      // Escapes undone; a number as text; members in any order; a second
      // "roas" list after the first is not read.
      {R"({"roas": [{"ta": "ap\u006eic", "maxLength": "24",
           "prefix": "192.0.2.0\/24", "asn": "as64496"}],
           "roas": [{"asn": 1, "prefix": "10.0.0.0/8", "maxLength": 8}]})",
       {"192.0.2.0/24|64496|120|apnic"},
       {}},
      {R"({"roas": [{"asn": 64496.0, "prefix": "192.0.2.0/24", "maxLength": 24},
           {"asn": 64496, "prefix": "192.0.2.0/24", "maxLength": 2.4e1},
           {"asn": null, "prefix": "192.0.2.0/24", "maxLength": 24},
           {"asn": 64496, "prefix": ["192.0.2.0/24"], "maxLength": 24},
           [], 7, {},
           {"asn": 64496, "prefix": "192.0.2.0/24", "maxLength": -24}]})",
       {},
       {"roa 1: the ASN is not an AS number",
        "roa 2: the maximum length is not a number",
        "roa 3: \"asn\" is neither a number nor text",
        "roa 4: \"prefix\" is neither a number nor text",
        "roa 5: is not an object", "roa 6: is not an object",
        "roa 7: has no \"asn\"", "roa 8: the maximum length is not a number"}},
      // No list at all, and an empty one.
      {R"({"metadata": {"roas": 0}, "roas": []})", {}, {}},
  };
  // Checking both lists shows that a rejected VRP was not handed over as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const VrpCollector got = read_json(c.json);
    EXPECT_EQ(got.vrps, c.vrps);
    EXPECT_EQ(got.rejections, c.rejections);
  }
}

// The heads stop in mid-document, so recognition cannot rely on a complete parse. In JSON, "roas"
// counts only when a list follows it, which is why a bare count beside "data" goes to PeeringDB.
// In CSV the header decides: the ASN, prefix and maximum length columns are needed, while case,
// quotes and further columns before or after them do not matter.
TEST(DirectoryBuilderRpkiSources, RecognisedByContent) {
  const std::optional<SourceFormat> rpki = SourceFormat::kRpkiVrps;
  const std::optional<SourceFormat> peeringdb = SourceFormat::kPeeringDbNet;
  struct Case {
    std::string head;
    std::optional<SourceFormat> format;
  } cases[] = {
      // rpki-client's metadata counts "roas" before the list.
      {"{\n\t\"metadata\": {\n\t\t\"roas\": 13\n\t},\n\t\"roas\": [\n", rpki},
      {"{\"metadata\":{\"generated\":1},\"roas\":[{\"asn\":\"AS1\"", rpki},
      {"\xEF\xBB\xBF{ \"roas\" :\n[", rpki},
      {"{\"data\": [{\"roas\": []}]}", rpki},  // a member anywhere will do
      {"{\"meta\": {\"roas\": 1}, \"data\": [", peeringdb},
      {"ASN,IP Prefix,Max Length,Trust Anchor\nAS1,10.0.0.0/8,8,ripe\n", rpki},
      {"\"ASN\",\"IP Prefix\",\"Max Length\",\"Trust Anchor\"\r\n", rpki},
      {"URI,ASN,IP Prefix,Max Length,Not Before,Not After\n", rpki},
      {"ASN,IP Prefix,Max Length,Trust Anchor,Expires\n", rpki},
      {"asn,ip prefix,max length\n", rpki},
      {"ASN,IP Prefix,Trust Anchor\n", std::nullopt},
      {"AS1,10.0.0.0/8,8,ripe\n", std::nullopt},  // no header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(detect_format(c.head), c.format);
  }
  // The name has to work in both directions: it is what --format takes and what the summary prints
  // in brackets after a file.
  EXPECT_EQ(format_from_name("rpki"), rpki);
  EXPECT_EQ(format_name(SourceFormat::kRpkiVrps), "rpki");
}

// Every bad file must end the run with status 1, name itself and the place in the message, and
// leave the directory from the first, good run byte for byte as it was.
TEST(DirectoryBuilderRpkiSources, CutOrForeignFilesStopTheBuild) {
  TempDir dir;
  const std::string names = builder_fixture("asn.txt").string();
  // An ASSERT, because the cases below mean nothing without an existing directory to preserve.
  ASSERT_EQ(
      run_directory_tool(dir.path(), {names, builder_fixture("vrps.json")})
          .status,
      0);
  const std::string before = read_file(dir.path() / "asn.db");
  const std::string json = read_file(builder_fixture("vrps.json"));
  // Four characters into the prefix, so the text ends in an open string after "10.0".
  const size_t in_string = json.find("10.0.0.0/16") + 4;
  // Just past the comma after that VRP's object: everything read so far is whole and only the end
  // of the list is missing. The lines and columns expected below follow from the layout of
  // vrps.json, so an edit near its top moves them.
  const size_t between = json.find("},\n", json.find("10.0.0.0/16")) + 2;
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // what the message says after the file's name
  } cases[] = {
      {"in-string.json", json.substr(0, in_string),
       ": not valid JSON at its end (line 13, column 34): A string is "
       "opened, but never closed."},
      {"between-vrps.json", json.substr(0, between),
       ": not valid JSON at its end (line 13, column 99): JSON document ended "
       "early in the middle of an object or array."},
      {"bad-comma.json",
       "{\"roas\": [{\"asn\": 1, \"prefix\": \"10.0.0.0/8\", \"maxLength\": "
       "8},\n {\"asn\": 2,, \"prefix\": \"11.0.0.0/8\"}]}",
       ": not valid JSON in roa 2 (from line 2, column 2): The JSON document "
       "has an improper structure"},
      {"after-end.json", "{\"roas\": []}\n{}",
       ": not valid JSON at line 2, column 1: text after the end of the "
       "object"},
      {"no-list.json", "{\"roas\": {}}", ": \"roas\" is not a list"},
      {"not-vrps.csv", "ASN,Prefix,Max\n1,10.0.0.0/8,8\n",
       " line 1: not the header of a VRP list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / c.name;
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the tool starts. Binary mode keeps the bytes, and with them the columns in the
    // messages, unchanged.
    std::ofstream(file, std::ios::binary) << c.text;
    // Naming the format makes the outcome rest on the VRP reader and not on recognition, which a
    // header like the one in not-vrps.csv need not pass.
    const ToolRun run = run_directory_tool(
        dir.path(), {names, "--format", "rpki", file.string()});
    EXPECT_EQ(run.status, 1);
    // Searched for as a part of the output, since a parser's message may run on after the text
    // given in the case.
    EXPECT_NE(run.err.find("tessarin-directory: " + file.string() + c.error),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("asn.db left as it was"), std::string::npos)
        << run.err;
    // Checked after each case, so the next one again starts from the untouched directory.
    EXPECT_EQ(read_file(dir.path() / "asn.db"), before);
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
