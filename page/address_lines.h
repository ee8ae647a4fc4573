// The lines an address search shows above its results table: what each
// term matched, or the one notice that replaces them.
#ifndef TESSARIN_PAGE_ADDRESS_LINES_H_
#define TESSARIN_PAGE_ADDRESS_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

// `lines` (HTML, as page/route_lines.h writes them) as one list, an item
// each, after `dates` (HTML, page/source_dates.h) and `note` (plain text, a
// paragraph of its own, HTML-escaped) unless they are empty; for
// PageInputs::match_lines.
std::string address_lines_html(const std::vector<std::string>& lines,
                               std::string_view note = "",
                               std::string_view dates = "");

// `message` (plain text) as the HTML of a notice, HTML-escaped: a term list
// that was refused, or a directory without routes.
std::string address_notice_html(std::string_view message);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_ADDRESS_LINES_H_
