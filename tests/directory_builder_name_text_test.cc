// Names as the sources write them, and as the directory stores them.
#include <gtest/gtest.h>

#include <string>

#include "directory_builder/readers/name_text.h"

namespace tessarin::directory_builder {
namespace {

TEST(DirectoryBuilderNameText, LatinOneOnlyWhenNotUtf8) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"Cloudflare, Inc.", "Cloudflare, Inc."},
      {"R\xE9seau", "R\xC3\xA9seau"},      // Latin-1 é
      {"R\xC3\xA9seau", "R\xC3\xA9seau"},  // already UTF-8: unchanged
      {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},    // every byte has a meaning
      {"Caf\xC3", "Caf\xC3\x83"},          // a cut UTF-8 sequence
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_from_utf8_or_latin1(c.bytes), c.text) << c.bytes;
  }
}

TEST(DirectoryBuilderNameText, DecodesTheEntitiesNamesCarry) {
  struct Case {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"AT&amp;T", "AT&T"},
      {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
      {"Telef&#243;nica", "Telef\xC3\xB3nica"},
      {"Telef&#xF3;nica &#XF3;", "Telef\xC3\xB3nica \xC3\xB3"},
      {"ltda&#8207;", "ltda\xE2\x80\x8F"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"a&nbsp;b",
       "a\xC2\xA0"
       "b"},
      {"&amp;amp;", "&amp;"},  // decoded once
      // Left as written: unknown, unterminated, empty, invalid values.
      {"&eacute;", "&eacute;"},
      {"A & B", "A & B"},
      {"A &amp B", "A &amp B"},
      {"&;", "&;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#12a;", "&#12a;"},
      {"&#-5;", "&#-5;"},
      {"&amp", "&amp"},
      {"&averylongname;", "&averylongname;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_html_entities(c.text), c.decoded) << c.text;
  }
}

TEST(DirectoryBuilderNameText, CleanNameBlanksControlsAndTrims) {
  struct Case {
    const char* text;
    const char* cleaned;
  } cases[] = {
      {"  Google LLC  ", "Google LLC"},
      {"\tTab\tinside\r\n", "Tab inside"},
      {"Line&#10;break", "Line break"},
      {"&#32; spaced &nbsp;", "spaced"},
      {"del\x7F"
       "char",
       "del char"},
      {"  ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_name(c.text), c.cleaned) << c.text;
  }
}

}  // namespace
}  // namespace tessarin::directory_builder
