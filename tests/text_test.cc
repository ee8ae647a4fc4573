#include "base/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tessarin {
namespace {

// Shows the bytes of a test input readably in failure messages.
std::string printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

TEST(NumberTextTest, Integers) {
  struct Case {
    int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-42, "-42"},
      {1234567890123, "1234567890123"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.value), c.expected) << c.expected;
  }
}

TEST(NumberTextTest, RealsMatchShortestReprLayout) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {100.0, "100.0"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.3333333333333333"},
      // Lower edge of plain notation.
      {1e-4, "0.0001"},
      {-1e-4, "-0.0001"},
      {0.00012, "0.00012"},
      {9.99e-5, "9.99e-05"},
      {1e-5, "1e-05"},
      {1.2345e-5, "1.2345e-05"},
      {2.5e-7, "2.5e-07"},
      // Upper edge of plain notation.
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1e22, "1e+22"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
      // Extremes of the type.
      {-1.5e300, "-1.5e+300"},
      {5e-324, "5e-324"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.value), c.expected) << c.expected;
  }
}

TEST(NumberTextTest, AppendsToExistingText) {
  std::string out = "x=";
  append_number_text(out, 1.5);
  out += ",";
  append_number_text(out, int64_t{-3});
  EXPECT_EQ(out, "x=1.5,-3");
}

TEST(NumberTextTest, RandomDoublesReadBackExactly) {
  std::mt19937_64 bits(20240601);
  int checked = 0;
  for (int i = 0; i < 5000; ++i) {
    const uint64_t pattern = bits();
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    if (std::isnan(value)) continue;
    const std::string text = number_text(value);
    SCOPED_TRACE(text);
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(back, value);
    EXPECT_EQ(std::signbit(back), std::signbit(value));
    // Plain text always carries a point; scientific text a signed exponent
    // of at least two digits.
    const size_t e = text.find('e');
    if (e == std::string::npos) {
      EXPECT_NE(text.find('.'), std::string::npos);
    } else {
      ASSERT_GE(text.size(), e + 4);
      EXPECT_TRUE(text[e + 1] == '+' || text[e + 1] == '-');
    }
    ++checked;
  }
  EXPECT_GT(checked, 4000);
}

TEST(HtmlEscapeTest, ReplacesTheFiveSpecialCharacters) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"AS64496 Example Net", "AS64496 Example Net"},
      {"&", "&amp;"},
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"say \"hi\"", "say &#34;hi&#34;"},
      {"O'Neil", "O&#39;Neil"},
      {"&amp;", "&amp;amp;"},
      {"a&<>\"'z", "a&amp;&lt;&gt;&#34;&#39;z"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xff", "caf\xc3\xa9 \xe2\x80\x94 \xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_escape(c.input), c.expected) << c.input;
  }
}

TEST(HtmlEscapeTest, KeepsEmbeddedNulAndAppends) {
  std::string out = "<td>";
  append_html_escaped(out, std::string_view("a\0<", 3));
  EXPECT_EQ(out, std::string("<td>a\0&lt;", 10));
}

TEST(ScriptStringLiteralTest, EscapesWhatCouldEndOrAlterTheString) {
  struct Case {
    std::string input;
    const char* expected;
  } cases[] = {
      {"", "''"},
      {"64496", "'64496'"},
      {"AS64496", "'AS64496'"},
      {"O'Neil", "'O\\'Neil'"},
      {"a\\b", "'a\\\\b'"},
      {"line\nbreak\r", "'line\\nbreak\\r'"},
      {"tab\there", "'tab\\x09here'"},
      {std::string("nul\0", 4), "'nul\\x00'"},
      {"\x1f\x7f", "'\\x1F\\x7F'"},
      {"a\xe2\x80\xa8z\xe2\x80\xa9", "'a\\u2028z\\u2029'"},
      {"\"quoted\" <x>", "'\"quoted\" <x>'"},
      {"\xe2\x80\x94 caf\xc3\xa9", "'\xe2\x80\x94 caf\xc3\xa9'"},
      {"trail\xe2\x80", "'trail\xe2\x80'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script_string_literal(c.input), c.expected) << printable(c.input);
  }
}

TEST(TrimWhiteSpaceTest, RemovesUnicodeBlanksAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"AS1", "AS1"},
      {"  AS 1  ", "AS 1"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\x1c\x1d\x1e\x1fx\x1f", "x"},
      {"\xe3\x80\x80"
       "Tokyo\xe3\x80\x80",
       "Tokyo"},
      {"\xc2\xa0"
       "Net\xc2\xa0",
       "Net"},
      {"\xc2\x85x\xe1\x9a\x80", "x"},
      {"\xe2\x80\x80\xe2\x80\x8a"
       "x\xe2\x80\xaf\xe2\x81\x9f",
       "x"},
      {"\xe2\x80\xa8x\xe2\x80\xa9", "x"},
      {" \xe3\x80\x80 \xc2\xa0", ""},
      // Not white space: a lone 0xA0 byte, a truncated U+3000, ZERO WIDTH
      // SPACE, and the information separators' neighbours.
      {"\xa0x\xa0", "\xa0x\xa0"},
      {"\x80\x80x\xe3\x80", "\x80\x80x\xe3\x80"},
      {"\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},
      {"\x1bx\x7f", "\x1bx\x7f"},
      // A valid blank right after an ill-formed byte still goes.
      {"x\xff\xe3\x80\x80", "x\xff"},
      {"\xc2 x", "\xc2 x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.expected) << printable(c.input);
  }
}

TEST(TrimWhiteSpaceTest, ReturnsAViewIntoTheInput) {
  const std::string text =
      " \xc2\xa0"
      "AS 64496\t";
  std::string_view trimmed = trim_white_space(text);
  EXPECT_EQ(trimmed.data(), text.data() + 3);
  EXPECT_EQ(trimmed, "AS 64496");
}

TEST(Utf8Test, ValidityAndRepair) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string input;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"", true, ""},
      {"plain ASCII text, long enough for the word loop", true,
       "plain ASCII text, long enough for the word loop"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true,
       "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"\xed\x9f\xbf\xee\x80\x80", true, "\xed\x9f\xbf\xee\x80\x80"},
      // Truncated sequences: one replacement for the whole start.
      {"\xe2\x82", false, fffd},
      {"a\xf0\x9f\x98", false, "a" + fffd},
      {"\xe2\x82z", false, fffd + "z"},
      // Overlongs, surrogates and values past U+10FFFF: one per byte.
      {"\xc0\xaf", false, fffd + fffd},
      {"\xe0\x80\xaf", false, fffd + fffd + fffd},
      {"\xed\xa0\x80", false, fffd + fffd + fffd},
      {"\xf4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
      {"\xf8\x88\x80\x80\x80", false, fffd + fffd + fffd + fffd + fffd},
      // Stray bytes amid good text, past the eight-byte ASCII runs.
      {"0123456789\x80"
       "abcdefgh\xff",
       false, "0123456789" + fffd + "abcdefgh" + fffd},
      {"\xc3\xa9\xc3", false, "\xc3\xa9" + fffd},
      {"\xe2\x80\xe2\x80\x94", false, fffd + "\xe2\x80\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.input));
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    const std::string repaired = repair_utf8(c.input);
    EXPECT_EQ(repaired, c.repaired);
    EXPECT_TRUE(is_valid_utf8(repaired));
  }
}

}  // namespace
}  // namespace tessarin
