// Rendering the console page: the template engine places the inputs, and a
// streaming writer produces the result rows, which may number 100,000+.
#ifndef TESSARIN_PAGE_RENDER_H_
#define TESSARIN_PAGE_RENDER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/directory_row.h"

namespace tessarin {

// The page template, compiled into the program.
extern const std::string_view HTML_TEMPLATE;

// What the page shows: no results section for a plain visit, or the rows of
// a search (possibly none) as written by append_result_row.
struct PageInputs {
  bool has_results = false;
  std::string_view result_rows;  // HTML of the table body rows
  size_t row_count = 0;
  std::string_view search_term;
  std::string_view search_by = "ASN";
  // HTML placed above the results table (page/address_lines.h); empty, and
  // then absent, for every search but the address search.
  std::string_view match_lines;
};

// Appends one results-table row for `row`: its first four values as cells
// (number text, "None" for NULL, HTML-escaped) and the "Ranges" button
// calling openRangesModal with the first value as a script string.
void append_result_row(std::string& out, const DirectoryRow& row);

// Renders HTML_TEMPLATE with `inputs`. Never fails for any input values.
std::string render_page(const PageInputs& inputs);

// The page of a search that found rows, split where the rows go: `head`
// ends inside the table body, `tail` continues after the last row.
struct PageAroundRows {
  std::string head;
  std::string tail;
};
PageAroundRows render_page_around_rows(std::string_view search_term,
                                       std::string_view search_by);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_RENDER_H_
