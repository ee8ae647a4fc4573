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
