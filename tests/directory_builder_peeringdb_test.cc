// PeeringDB's network listing, streamed: the members that matter picked out
// of objects of any shape, the objects that cannot be used rejected, and a
// document that is not a listing refused as a whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "directory_builder/readers/peeringdb_net.h"
#include "tests/directory_builder_support.h"

namespace tessarin::directory_builder {
namespace {

using ::tessarin::testing::builder_fixture;
using ::tessarin::testing::CollectingSink;
using ::tessarin::testing::read_text;

TEST(DirectoryBuilderPeeringDb, PicksAsnNameAndType) {
  struct Case {
    const char* json;
    uint32_t asn;
    const char* name;
    const char* type;
  } cases[] = {
      {R"({"data":[{"asn":13335,"name":"Cloudflare","info_type":"Content"}]})",
       13335, "Cloudflare", "Content"},
      // No info_type at all, or null: no type.
      {R"({"data":[{"name":"RENATER","asn":2200}]})", 2200, "RENATER", ""},
      {R"({"data":[{"asn":1299,"name":"Arelion","info_type":null}]})", 1299,
       "Arelion", ""},
      // The newer multi-choice field stands in for an empty single one.
      {R"({"data":[{"asn":3320,"name":"DT","info_type":"",)"
       R"("info_types":["Cable/DSL/ISP","", "NSP"]}]})",
       3320, "DT", "Cable/DSL/ISP, NSP"},
      {R"({"data":[{"asn":3320,"name":"DT","info_type":"NSP",)"
       R"("info_types":["Content"]}]})",
       3320, "DT", "NSP"},
      // Members in any order, nested values with the same keys ignored.
      {R"({"meta":{"asn":1,"data":[]},"data":[{"social_media":[{"name":"x",)"
       R"("asn":5}],"info_type":"NSP","org":{"name":"Org","asn":7},)"
       R"("name":" Hurricane &amp; Co ","asn":6939}]})",
       6939, "Hurricane & Co", "NSP"},
      {R"({"data":[{"asn":0,"name":""}]})", 0, "", ""},
      {R"({"data":[{"asn":4294967295,"name":"Last"}]})", 4294967295u, "Last",
       ""},
      // A bare array of networks is a listing too.
      {R"([{"asn":15169,"name":"Google LLC","info_type":"Content"}])", 15169,
       "Google LLC", "Content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    CollectingSink sink = read_text(c.json, read_peeringdb_net);
    EXPECT_TRUE(sink.rejections.empty());
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].asn, c.asn);
    EXPECT_EQ(sink.records[0].name, c.name);
    EXPECT_EQ(sink.records[0].type, c.type);
    EXPECT_EQ(sink.records[0].location, "");
  }
}

TEST(DirectoryBuilderPeeringDb, RejectsObjectsWithoutAUsableAsn) {
  struct Case {
    const char* item;
    const char* reason;
  } cases[] = {
      {R"({"name":"No ASN"})", "object 2: has no \"asn\""},
      {R"({"asn":"13335"})",
       "object 2: \"asn\" is not an AS number (\"13335\")"},
      {R"({"asn":null})", "object 2: \"asn\" is not an AS number"},
      {R"({"asn":-1})", "object 2: \"asn\" is not an AS number"},
      {R"({"asn":4294967296})", "object 2: \"asn\" is not an AS number"},
      {R"({"asn":13335.5})", "object 2: \"asn\" is not an AS number"},
      {R"({"asn":[13335]})", "object 2: has no \"asn\""},
      {"7018", "object 2: is not an object"},
      {R"("AS7018")", "object 2: is not an object"},
      {R"([7018, {"asn": 1}])", "object 2: is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Valid networks on both sides show the stream carries on after it.
    const std::string json = std::string(R"({"data":[{"asn":1,"name":"A"},)") +
                             c.item + R"(,{"asn":2,"name":"B"}]})";
    CollectingSink sink = read_text(json, read_peeringdb_net);
    ASSERT_EQ(sink.rejections.size(), 1u);
    EXPECT_EQ(sink.rejections[0], c.reason);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].asn, 1u);
    EXPECT_EQ(sink.records[1].asn, 2u);
  }
}

TEST(DirectoryBuilderPeeringDb, RefusesWhatIsNotAListing) {
  struct Case {
    const char* json;
    const char* message_part;
  } cases[] = {
      {R"({"data":[{"asn":1},)", "text: not valid JSON (parse error at line "},
      {R"({"data":[{"asn":1}]} trailing)",
       "text: not valid JSON (parse error at line "},
      {"{\"data\":[{\"asn\":1,\"name\":\"\xE9\"}]}",
       "text: not valid JSON (parse error at line "},
      {R"({"meta":{"error":"Rate limited"}})", "no \"data\" list of networks"},
      {R"({"data":{"asn":1}})", "no \"data\" list of networks"},
      {R"({"results":[{"asn":1}]})", "no \"data\" list of networks"},
      {"", "text: not valid JSON (parse error at line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      read_text(c.json, read_peeringdb_net);
      ADD_FAILURE() << "accepted";
    } catch (const SourceError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(DirectoryBuilderPeeringDb, FixtureListing) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
      std::fopen(builder_fixture("net.json").c_str(), "rb"), std::fclose);
  ASSERT_TRUE(file);
  CollectingSink sink;
  read_peeringdb_net(file.get(), "net.json", sink);
  EXPECT_EQ(sink.records.size(), 10u);
  EXPECT_EQ(sink.rejections,
            (std::vector<std::string>{
                "object 11: has no \"asn\"",
                "object 12: \"asn\" is not an AS number (\"13335\")",
                "object 13: \"asn\" is not an AS number",
                "object 14: \"asn\" is not an AS number",
                "object 15: is not an object"}));
  // Both Hurricane Electric objects come through, in order.
  std::vector<std::string> hurricane;
  for (const Record& r : sink.records) {
    if (r.asn == 6939) hurricane.push_back(r.name);
  }
  EXPECT_EQ(hurricane, (std::vector<std::string>{"Hurricane Electric",
                                                 "Hurricane Electric LLC"}));
}

}  // namespace
}  // namespace tessarin::directory_builder
