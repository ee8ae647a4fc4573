#include "lookups/prefix_answer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tessarin {
namespace {

using Prefixes = std::vector<std::string>;

// Wraps `entries` (the inside of the prefixes array) in a full document.
std::string with_entries(const std::string& entries) {
  return R"({"data":{"prefixes":[)" + entries + "]}}";
}

void expect_answer(const PrefixAnswer& answer, bool ok,
                   const Prefixes& prefixes) {
  EXPECT_EQ(answer.ok, ok);
  EXPECT_EQ(answer.prefixes, prefixes);
  if (ok) {
    EXPECT_EQ(answer.problem, "");
  } else {
    EXPECT_NE(answer.problem, "") << "a failure needs a description";
  }
}

TEST(PrefixAnswer, ReadsDocumentsByTheKindOfEachMember) {
  const struct {
    std::string body;
    bool ok;
    Prefixes prefixes;
  } cases[] = {
      // Good documents, order and duplicates kept, other members ignored.
      {with_entries(R"({"prefix":"192.0.2.0/24"},{"prefix":"2001:db8::/32"})"),
       true,
       {"192.0.2.0/24", "2001:db8::/32"}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},{"prefix":"2001:db8::/32"},)"
                    R"({"prefix":"192.0.2.0/24"})"),
       true,
       {"192.0.2.0/24", "2001:db8::/32", "192.0.2.0/24"}},
      {R"({"status":"ok","see_also":[],"version":"1.2","data":{"prefixes":[)"
       R"({"prefix":"192.0.2.0/24","timelines":[{"starttime":"2024-01-01"}]}],)"
       R"("resource":"64496","query_starttime":null},"messages":[]})",
       true,
       {"192.0.2.0/24"}},
      {R"({"data":{"prefixes":[{"prefix":"192.0.2.0\/24"},)"
       R"({"prefix":"\u0031\u0039\u0032.0.2.0/24"},{"prefix":""}]}})",
       true,
       {"192.0.2.0/24", "192.0.2.0/24", ""}},
      {" \n\t{\"data\":{\"prefixes\":[{\"prefix\":\"192.0.2.0/24\"}]}}\r\n ",
       true,
       {"192.0.2.0/24"}},
      // Absent members read as empty.
      {"{}", true, {}},
      {R"({"status":"ok"})", true, {}},
      {R"({"data":{}})", true, {}},
      {R"({"data":{"prefixes":[]}})", true, {}},
      {R"({"prefixes":[{"prefix":"192.0.2.0/24"}],"data":{"resource":"AS1"}})",
       true,
       {}},
      // The top level must be an object.
      {"[]", false, {}},
      {R"([{"prefix":"192.0.2.0/24"}])", false, {}},
      {"null", false, {}},
      {R"("192.0.2.0/24")", false, {}},
      {"64496", false, {}},
      // "data", when present, must be an object; null is no exception.
      {R"({"data":null})", false, {}},
      {R"({"data":"192.0.2.0/24"})", false, {}},
      {R"({"data":[]})", false, {}},
      {R"({"data":true})", false, {}},
      // "prefixes", when present, must be an array.
      {R"({"data":{"prefixes":null}})", false, {}},
      {R"({"data":{"prefixes":{}}})", false, {}},
      {R"({"data":{"prefixes":{"prefix":"192.0.2.0/24"}}})", false, {}},
      {R"({"data":{"prefixes":"192.0.2.0/24"}})", false, {}},
      // Every entry must be an object with a text "prefix"; one bad entry
      // spoils the entries before it as well.
      {with_entries(R"("192.0.2.0/24")"), false, {}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},null)"), false, {}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},["192.0.2.0/24"])"),
       false,
       {}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},{})"), false, {}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},{"Prefix":"2001:db8::/32"})"),
       false,
       {}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},{"prefix":null})"), false, {}},
      {with_entries(R"({"prefix":"192.0.2.0/24"},{"prefix":3221225984})"),
       false,
       {}},
      {with_entries(R"({"prefix":true})"), false, {}},
      {with_entries(R"({"prefix":{"text":"192.0.2.0/24"}})"), false, {}},
      {with_entries(R"({"prefix":["192.0.2.0/24"]})"), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    expect_answer(read_prefix_answer(c.body), c.ok, c.prefixes);
  }
}

TEST(PrefixAnswer, RejectsTextThatIsNotOneJsonDocument) {
  const std::string good = with_entries(R"({"prefix":"192.0.2.0/24"})");
  const std::string cases[] = {
      "",
      " ",
      "<html><body>Service unavailable</body></html>",
      good.substr(0, good.size() - 1),
      good + " x",
      good + good,
      good + ",",
      R"({"data":{"prefixes":[{"prefix":"192.0.2.0/24",}]}})",
      R"({'data':{}})",
      with_entries(R"({"prefix":"192.0.2.0/24"} {"prefix":"x"})"),
      // Ill-formed UTF-8 inside strings, read or not.
      with_entries("{\"prefix\":\"192.0.2.0/24\xFF\"}"),
      with_entries("{\"prefix\":\"\xC3\x28\"}"),
      "{\"note\":\"\xED\xA0\x80\",\"data\":{}}",
      "{\"note\":\"\xC0\xAF\",\"data\":{}}",
      // Control characters must be escaped inside strings.
      with_entries("{\"prefix\":\"192.0.2.0/24\n\"}"),
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE("body \"" + body + "\"");
    expect_answer(read_prefix_answer(body), false, {});
  }
}

TEST(PrefixAnswer, KeepsWellFormedUtf8AsIs) {
  const PrefixAnswer answer = read_prefix_answer(
      with_entries("{\"prefix\":\"pr\xC3\xA9\xF0\x9F\x98\x80\"},"
                   R"({"prefix":"\u00e9\ud83d\ude00"})"));
  expect_answer(answer, true,
                {"pr\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"});
}

TEST(PrefixAnswer, ReadsTwentyThousandPrefixesInOrder) {
  Prefixes listed;
  std::string entries;
  for (int i = 0; i < 20000; ++i) {
    listed.push_back("10." + std::to_string(i / 256) + "." +
                     std::to_string(i % 256) + ".0/24");
    if (i > 0) entries += ",";
    entries += R"({"prefix":")" + listed.back() + R"(","timelines":[]})";
  }
  // The last one twice: duplicates survive at the end too.
  listed.push_back(listed.back());
  entries += R"(,{"prefix":")" + listed.back() + R"("})";
  expect_answer(read_prefix_answer(with_entries(entries)), true, listed);
}

TEST(PrefixAnswer, SurvivesDeeplyNestedValues) {
  // A hostile answer must not exhaust the stack, neither where it is read
  // nor where it is ignored.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  expect_answer(read_prefix_answer(R"({"note":)" + deep + R"(,"data":{}})"),
                true, {});
  expect_answer(read_prefix_answer(deep), false, {});
}

}  // namespace
}  // namespace tessarin
