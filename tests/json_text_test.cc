// The JSON glue of the streamed documents: strings written exactly as the
// JSON library writes them in its ASCII-only form (the form of the
// console's other document), and directory values with their types.
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace tessarin {
namespace {

TEST(JsonText, StringsAsTheLibraryWritesThemInAscii) {
  const std::string cases[] = {
      "",
      "plain text, with: punctuation / and ~",
      "quote \" backslash \\ slash /",
      std::string("controls \b\f\n\r\t \x01\x1f\x7f and NUL ") + '\0',
      "Latin é ü ß, Cyrillic Связь, CJK 通信, Arabic إنترنت",
      "above the plane: 😀 𝄞, and U+FFFF \xef\xbf\xbf, U+2028 \xe2\x80\xa8",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string ours;
    append_json_string(ours, text);
    EXPECT_EQ(ours,
              nlohmann::json(text).dump(
                  -1, ' ', true, nlohmann::json::error_handler_t::strict));
    EXPECT_EQ(nlohmann::json::parse(ours).get<std::string>(), text);
  }
}

TEST(JsonText, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"cut \xe2\x82", R"("cut \ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // an overlong slash
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string ours;
    append_json_string(ours, c.text);
    EXPECT_EQ(ours, c.expected);
  }
}

TEST(JsonText, ValuesKeepTheirStoredType) {
  struct Case {
    DirectoryValue value;
    const char* expected;
  } cases[] = {
      {std::monostate{}, "null"},
      {int64_t{0}, "0"},
      {int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
      {2.5, "2.5"},
      {100.0, "100.0"},
      {1e16, "1e+16"},
      {-2.5e-7, "-2.5e-07"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::string("13335"), R"("13335")"},
      {std::string(""), R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string ours;
    append_json_value(ours, c.value);
    EXPECT_EQ(ours, c.expected);
    // Every one reads as JSON, whatever its reader's range of numbers.
    EXPECT_TRUE(nlohmann::json::accept(ours)) << ours;
  }
}

}  // namespace
}  // namespace tessarin
