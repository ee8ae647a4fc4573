#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace tessarin {
namespace {

// Length of the well-formed UTF-8 sequence at `p`, with its code point in
// `*code_point`; or 0 when the bytes there are ill-formed, with the length of
// the maximal ill-formed subpart (at least 1) in `*subpart`. The ranges of the
// second byte are what exclude overlongs, surrogates and values past U+10FFFF.
size_t decode_utf8(const unsigned char* p, const unsigned char* end,
                   char32_t* code_point, size_t* subpart) {
  const unsigned char lead = p[0];
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (p + i == end || p[i] < low || p[i] > high) {
      *subpart = i;
      return 0;
    }
    value = (value << 6) | (p[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *code_point = value;
  return length;
}

// Length of the longest well-formed prefix of `bytes`. Runs of ASCII, the
// common case, are skipped eight bytes at a time.
size_t valid_prefix_length(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = begin + bytes.size();
  const unsigned char* p = begin;
  while (p != end) {
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    char32_t code_point;
    size_t subpart;
    size_t length = decode_utf8(p, end, &code_point, &subpart);
    if (length == 0) break;
    p += length;
  }
  return static_cast<size_t>(p - begin);
}

// The same set as Python's str.isspace(), which is what users of the form
// expect a "blank" to be: Unicode White_Space plus the ASCII separators.
bool is_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  char32_t code_point;
  size_t subpart;
  while (begin != end) {
    size_t length = decode_utf8(begin, end, &code_point, &subpart);
    if (length == 0 || !is_white_space(code_point)) break;
    begin += length;
  }
  // A character that decodes from a lead byte to exactly the end is the last
  // character whatever precedes it: a lead byte can never continue a sequence.
  // No blank is longer than three bytes.
  while (begin != end) {
    size_t length = 0;
    for (size_t n = 1; n <= 3 && n <= static_cast<size_t>(end - begin); ++n) {
      if (decode_utf8(end - n, end, &code_point, &subpart) == n) {
        length = n;
        break;
      }
    }
    if (length == 0 || !is_white_space(code_point)) break;
    end -= length;
  }
  return std::string_view(reinterpret_cast<const char*>(begin),
                          static_cast<size_t>(end - begin));
}

char32_t next_code_point(std::string_view text, size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const auto* end =
      reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  char32_t code_point = 0;
  size_t subpart = 0;
  size_t length = decode_utf8(p, end, &code_point, &subpart);
  if (length == 0) {
    i += subpart;
    return 0xFFFD;
  }
  i += length;
  return code_point;
}

bool is_valid_utf8(std::string_view bytes) {
  return valid_prefix_length(bytes) == bytes.size();
}

std::string repair_utf8(std::string_view bytes) {
  size_t valid = valid_prefix_length(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  while (true) {
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    char32_t code_point;
    size_t subpart = 1;
    decode_utf8(p, p + bytes.size(), &code_point, &subpart);
    out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(subpart);
    valid = valid_prefix_length(bytes);
  }
  return out;
}

}  // namespace tessarin
