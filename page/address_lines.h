// The lines an address search shows above its results table: what each
// term matched, or the one notice that replaces them.
#ifndef TESSARIN_PAGE_ADDRESS_LINES_H_
#define TESSARIN_PAGE_ADDRESS_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

// `lines` (plain UTF-8 text) as the HTML of one list, an item each,
// HTML-escaped, after `note` (plain text, a paragraph of its own) unless it
// is empty; for PageInputs::match_lines.
std::string address_lines_html(const std::vector<std::string>& lines,
                               std::string_view note = "");

// `message` (plain text) as the HTML of a notice, HTML-escaped: a term list
// that was refused, or a directory without routes.
std::string address_notice_html(std::string_view message);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_ADDRESS_LINES_H_
