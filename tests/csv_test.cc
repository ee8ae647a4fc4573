// The CSV text form of the downloads.
#include "base/csv.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(CsvText, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" spaced ", " spaced "},
      {"tab\there;semi'apos", "tab\there;semi'apos"},
      {"Example, Inc.", "\"Example, Inc.\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"Associa\u00e7\u00e3o", "Associa\u00e7\u00e3o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    append_csv_field(out, c.text);
    EXPECT_EQ(out, c.field);
  }
}

TEST(CsvText, EveryByteAtEveryPlaceIsQuotedOnlyWhenSpecial) {
  // The test runs eight bytes at a time: each byte value, at each place of
  // fields up to three words long, among bytes that are never special.
  for (size_t size = 1; size <= 24; ++size) {
    for (size_t at = 0; at < size; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(size, static_cast<char>(at % 2 ? 0x80 : 'a'));
        text[at] = static_cast<char>(byte);
        const bool special =
            byte == ',' || byte == '"' || byte == '\r' || byte == '\n';
        std::string out;
        append_csv_field(out, text);
        ASSERT_EQ(out[0] == '"', special)
            << "byte " << byte << " at " << at << " of " << size;
      }
    }
  }
}

TEST(CsvText, RowsWriteEveryValueWithNumberTextAndEmptyNull) {
  std::string out;
  append_csv_record(out, {"ASN", "Name", "Type", "Location"});
  append_csv_row(
      out, {int64_t{64496}, "Example, Inc.", std::monostate(), "say \"hi\""});
  append_csv_row(out, {"AS1", -0.5, 1e16, int64_t{-7}, "", std::monostate()});
  EXPECT_EQ(out,
            "ASN,Name,Type,Location\r\n"
            "64496,\"Example, Inc.\",,\"say \"\"hi\"\"\"\r\n"
            "AS1,-0.5,1e+16,-7,,\r\n");
}

}  // namespace
}  // namespace tessarin
