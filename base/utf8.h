// UTF-8 as the console meets it in requests, directory values and
// registry files: decoding, checking, repair, and trimming Unicode white
// space.
#ifndef TESSARIN_BASE_UTF8_H_
#define TESSARIN_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarin {

// Returns `text` without white space at either end: Unicode White_Space
// (ASCII blanks, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000) and the separator controls 0x1C..0x1F.
std::string_view trim_white_space(std::string_view text);

// Decodes the UTF-8 sequence at `text[i]` and advances `i` past it; an
// ill-formed sequence gives U+FFFD and advances past its maximal
// ill-formed subpart, as repair_utf8 replaces it.
char32_t next_code_point(std::string_view text, size_t& i);

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Returns `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one
// replacement per maximal ill-formed subpart.
std::string repair_utf8(std::string_view bytes);

}  // namespace tessarin

#endif  // TESSARIN_BASE_UTF8_H_
