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

std::string grouped_number_text(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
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
