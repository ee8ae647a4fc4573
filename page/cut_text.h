// Text cut to a bound before it reaches a page: directory values have no
// length limit of their own, and a page must stay within its size bound for
// any directory, hostile ones included.
#ifndef TESSARIN_PAGE_CUT_TEXT_H_
#define TESSARIN_PAGE_CUT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarin {

// `text` whole when it has at most `most` code points, else its first
// `most` - 1 code points followed by "…". A cut never splits a UTF-8
// sequence. `most` must be at least 1.
std::string cut_text(std::string_view text, size_t most);

// Appends cut_text(text, most), HTML-escaped: at most 5 * `most` bytes.
void append_cut_html(std::string& out, std::string_view text, size_t most);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_CUT_TEXT_H_
