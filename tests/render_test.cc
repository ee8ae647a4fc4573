// The console page as rendered from its inputs.
#include "page/render.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// A row shows its first four values, and the first case has six to prove that the rest are
// dropped. NULL becomes None, and floating-point values print as 2.5 and 1e+16. The last case
// separates the two escapes: the cell keeps its backslash and line break and only has its quotes
// HTML-escaped, whereas the button turns ' into \&#39;, a backslash into two, and the line break
// into \n. Without the script escape, the browser would decode &#39; and end the string early.
TEST(ResultRows, CellsShowValuesAsTextAndTheButtonCarriesTheAsn) {
  struct Case {
    DirectoryRow row;
    const char* html;
  } cases[] = {
      {{int64_t{64496}, "Example, Inc.", std::monostate(), 2.5, "extra", 7.0},
       "<tr><td><a class=\"asn-link\" href=\"/as/64496\">64496</a></td>"
       "<td>Example, Inc.</td><td>None</td><td>2.5</td>"
       "<td><button class=\"btn btn-primary btn-sm\" "
       "onclick=\"openRangesModal(&#39;64496&#39;)\">Ranges</button></td></"
       "tr>"},
      {{std::monostate(), "<i>x</i>", "a&b", 1e16},
       "<tr><td>None</td><td>&lt;i&gt;x&lt;/i&gt;</td><td>a&amp;b</td>"
       "<td>1e+16</td><td><button class=\"btn btn-primary btn-sm\" "
       "onclick=\"openRangesModal(&#39;None&#39;)\">Ranges</button></td></tr>"},
      {{"AS1'\\\n\"", "", "", ""},
       "<tr><td>AS1&#39;\\\n&#34;</td><td></td><td></td><td></td>"
       "<td><button class=\"btn btn-primary btn-sm\" "
       "onclick=\"openRangesModal(&#39;AS1\\&#39;\\\\\\n&#34;&#39;)\">Ranges"
       "</button></td></tr>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    std::string out;
    append_result_row(out, c.row);
    EXPECT_NE(out.find(c.html), std::string::npos) << out;
    // Four value cells and the button's cell, whatever the number of values in the row.
    EXPECT_EQ(count(out, "<td>"), 5u);
  }
}

// The ASN cell links to the AS's page when its value names an ASN; its text
// and the rest of the row are as for any other cell.
TEST(ResultRows, AsnCellLinksToTheAsPageWhenItNamesAnAsn) {
  // The link holds the bare number, so AS13335, as13335 and 13335 all lead to /as/13335. The range
  // is that of 32 bits: 4294967295 links and 4294967296 does not, whether given as text or as an
  // integer. Spaces are not trimmed, and a floating-point 13335.0 is no ASN.
  struct Case {
    DirectoryValue asn;
    const char* cell;
    const char* literal;  // the Ranges button's argument
  } cases[] = {
      {"13335", "<a class=\"asn-link\" href=\"/as/13335\">13335</a>",
       "&#39;13335&#39;"},
      {"AS13335", "<a class=\"asn-link\" href=\"/as/13335\">AS13335</a>",
       "&#39;AS13335&#39;"},
      {"as13335", "<a class=\"asn-link\" href=\"/as/13335\">as13335</a>",
       "&#39;as13335&#39;"},
      {"AS4294967295",
       "<a class=\"asn-link\" href=\"/as/4294967295\">AS4294967295</a>",
       "&#39;AS4294967295&#39;"},
      {"AS0", "<a class=\"asn-link\" href=\"/as/0\">AS0</a>", "&#39;AS0&#39;"},
      {int64_t{64496}, "<a class=\"asn-link\" href=\"/as/64496\">64496</a>",
       "&#39;64496&#39;"},
      {int64_t{4294967295},
       "<a class=\"asn-link\" href=\"/as/4294967295\">4294967295</a>",
       "&#39;4294967295&#39;"},
      // Anything else stays plain text.
      {"foo", "foo", "&#39;foo&#39;"},
      {"AS4294967296", "AS4294967296", "&#39;AS4294967296&#39;"},
      {" AS13335", " AS13335", "&#39; AS13335&#39;"},
      {"AS 13335", "AS 13335", "&#39;AS 13335&#39;"},
      {"AS", "AS", "&#39;AS&#39;"},
      {"", "", "&#39;&#39;"},
      {"AS<b>1", "AS&lt;b&gt;1", "&#39;AS&lt;b&gt;1&#39;"},
      {std::monostate(), "None", "&#39;None&#39;"},
      {int64_t{-1}, "-1", "&#39;-1&#39;"},
      {int64_t{4294967296}, "4294967296", "&#39;4294967296&#39;"},
      {13335.0, "13335.0", "&#39;13335.0&#39;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string out;
    append_result_row(out, {c.asn, "Name", "Type", "Location"});
    // Compares the whole row with its indent and final newline, so stray output fails too, which a
    // search for a part would miss.
    EXPECT_EQ(out, std::string("          <tr><td>") + c.cell +
                       "</td><td>Name</td><td>Type</td><td>Location</td>"
                       "<td><button class=\"btn btn-primary btn-sm\" "
                       "onclick=\"openRangesModal(" +
                       c.literal + ")\">Ranges</button></td></tr>\n");
  }
}

TEST(ConsolePage, InputsDecideSectionsAndSelection) {
  // Default inputs stand for a plain visit: ASN is selected and there is no results section.
  PageInputs visit;
  std::string page = render_page(visit);
  EXPECT_EQ(page.find("Results"), std::string::npos);
  EXPECT_EQ(page.find("Export Table CSV"), std::string::npos);
  EXPECT_NE(page.find("<option value=\"ASN\" selected>"), std::string::npos);
  // Unlike the table export, the ranges export does not depend on a search.
  EXPECT_NE(page.find("Export Ranges CSV"), std::string::npos);
  // A leftover pair of braces would be a template placeholder that was never filled in.
  EXPECT_EQ(page.find("{{"), std::string::npos);

  // Field names must match exactly, case included; for any other value no option is marked and the
  // page still renders.
  struct Case {
    const char* search_by;
    int selected;  // how many options are marked
  } cases[] = {{"ASN", 1},
               {"Name", 1},
               {"Type", 1},
               {"Location", 1},
               {"name", 0},
               {"", 0},
               {"\" onmouseover=\"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search_by);
    PageInputs search;
    search.has_results = true;
    search.search_by = c.search_by;
    // Holds all the characters that need escaping in one value: both quotes, both angle brackets
    // and the ampersand.
    search.search_term = "O'Neil \"<&>\"";
    std::string out = render_page(search);
    EXPECT_EQ(static_cast<int>(count(out, " selected>")), c.selected);
    if (c.selected) {
      EXPECT_NE(out.find(std::string("value=\"") + c.search_by + "\" selected"),
                std::string::npos);
    }
    EXPECT_NE(out.find("No results found."), std::string::npos);
    // The term fills two value attributes on a page with results, and both must be escaped.
    EXPECT_EQ(count(out, "value=\"O&#39;Neil &#34;&lt;&amp;&gt;&#34;\""), 2u);
    // The last case has a quote that would end the attribute and begin a new one if it were
    // written as it stands.
    EXPECT_EQ(out.find("onmouseover=\"x"), std::string::npos);
  }

  PageInputs with_rows;
  with_rows.has_results = true;
  with_rows.row_count = 1;
  // Rows arrive as finished HTML, so the page must insert them unescaped, unlike the search term.
  with_rows.result_rows = "<tr><td>row</td></tr>";
  std::string out = render_page(with_rows);
  EXPECT_NE(out.find("<tr><td>row</td></tr>"), std::string::npos);
  EXPECT_EQ(out.find("No results found."), std::string::npos);
}

}  // namespace
}  // namespace tessarin
