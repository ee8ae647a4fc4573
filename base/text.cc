#include "base/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessarin {
namespace {

// One flag per byte value, so the escaping loop costs a single load per byte
// and copies the bytes between special characters in one append.
constexpr std::array<bool, 256> kHtmlSpecial = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'&', '<', '>', '"', '\''}) table[c] = true;
  return table;
}();

std::string_view html_reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&#34;";
    default:
      return "&#39;";
  }
}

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

void append_html_escaped(std::string& out, std::string_view text) {
  const char* run = text.data();
  const char* end = run + text.size();
  for (const char* p = run; p != end; ++p) {
    if (!kHtmlSpecial[static_cast<unsigned char>(*p)]) continue;
    out.append(run, static_cast<size_t>(p - run));
    out.append(html_reference(*p));
    run = p + 1;
  }
  out.append(run, static_cast<size_t>(end - run));
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_html_escaped(out, text);
  return out;
}

void append_number_text(std::string& out, int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

// std::to_chars gives the shortest round-trip digits; only the layout (plain
// for decimal exponents -4..15, as Python's repr does) is done here.
void append_number_text(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("nan");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
    return;
  }
  char sci[32];
  const char* sci_end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific)
          .ptr;
  const char* e_mark = static_cast<const char*>(
      std::memchr(sci, 'e', static_cast<size_t>(sci_end - sci)));
  int exponent = 0;
  std::from_chars(e_mark + 2, sci_end, exponent);
  if (e_mark[1] == '-') exponent = -exponent;
  if (exponent < -4 || exponent > 15) {
    // to_chars already writes "d[.ddd]e±XX", the layout wanted here.
    out.append(sci, static_cast<size_t>(sci_end - sci));
    return;
  }

  // Gather the significant digits without the sign and the point.
  const char* p = sci;
  char digits[20];
  int count = 0;
  const bool negative = *p == '-';
  if (negative) ++p;
  for (; p != e_mark; ++p) {
    if (*p != '.') digits[count++] = *p;
  }

  char plain[48];
  char* w = plain;
  if (negative) *w++ = '-';
  if (exponent < 0) {
    *w++ = '0';
    *w++ = '.';
    for (int i = -1; i > exponent; --i) *w++ = '0';
    std::memcpy(w, digits, count);
    w += count;
  } else {
    const int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) *w++ = i < count ? digits[i] : '0';
    *w++ = '.';
    if (count > whole) {
      std::memcpy(w, digits + whole, count - whole);
      w += count - whole;
    } else {
      *w++ = '0';
    }
  }
  out.append(plain, static_cast<size_t>(w - plain));
}

std::string number_text(int64_t value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

// The literal ends up inside an HTML attribute that the caller escapes, so
// only what could end or change the script string is escaped here.
std::string script_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '\'') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c < 0x20 || c == 0x7F) {
      const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // U+2028 and U+2029 end a line in older script engines.
      out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('\'');
  return out;
}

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

std::string escape_control_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tessarin
