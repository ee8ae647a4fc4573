// Text rules shared by the page, the HTML fragment, the CSV files and the
// form decoders: escaping, number text, trimming and UTF-8 repair.
#ifndef TESSARIN_BASE_TEXT_H_
#define TESSARIN_BASE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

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

// Returns `text` as a script string literal in apostrophes whose value is
// exactly `text`: backslash, apostrophe, C0 controls, U+2028 and U+2029 are
// written as escape sequences, everything else is copied.
std::string script_string_literal(std::string_view text);

// Returns `text` without white space at either end: Unicode White_Space
// (ASCII blanks, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000) and the separator controls 0x1C..0x1F.
std::string_view trim_white_space(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Returns `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one
// replacement per maximal ill-formed subpart.
std::string repair_utf8(std::string_view bytes);

// Returns `text` with every control byte (below 0x20, and 0x7F) written as
// "\xNN", so that it prints as one line and cannot forge another.
std::string escape_control_bytes(std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_BASE_TEXT_H_
