// Text rules shared by the page, the HTML fragment, the CSV files and the
// logs: HTML escaping, number text, script string literals and control-byte
// escaping. The UTF-8 rules (checks, repair, trimming) are in utf8.h, which
// this header includes for the many callers that use both.
#ifndef TESSARIN_BASE_TEXT_H_
#define TESSARIN_BASE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tessarin {

// Appends `text` with & < > " ' written as &amp; &lt; &gt; &#34; &#39;; every
// other byte is copied unchanged.
void append_html_escaped(std::string& out, std::string_view text);
std::string html_escape(std::string_view text);

// Appends the number text of an integer: decimal digits, a leading minus for
// a negative value, no grouping.
void append_number_text(std::string& out, int64_t value);
// Appends the number text of a double: the shortest decimal that reads back
// as the same value, plain with at least one fractional digit ("100.0",
// "0.0001") for decimal exponents -4..15, otherwise scientific ("1e+16",
// "2.5e-07"); "inf", "-inf" and "nan" for the values that have no digits.
void append_number_text(std::string& out, double value);
std::string number_text(int64_t value);
std::string number_text(double value);
// The decimal digits of `value` in groups of three separated by commas, as
// counts are written in sentences: "1,000", "12,345".
std::string grouped_number_text(uint64_t value);

// Returns `text` as a script string literal in apostrophes whose value is
// exactly `text`: backslash, apostrophe, C0 controls, U+2028 and U+2029 are
// written as escape sequences, everything else is copied.
std::string script_string_literal(std::string_view text);

// Returns `text` with every control byte (below 0x20, and 0x7F) written as
// "\xNN", so that it prints as one line and cannot forge another.
std::string escape_control_bytes(std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_BASE_TEXT_H_
