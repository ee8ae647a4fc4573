#include "base/json_text.h"

#include <array>
#include <cmath>

#include "base/text.h"

namespace tessarin {
namespace {

// The bytes copied as they are: printable ASCII other than " and \. One
// flag per byte value, so that a run of them is found a load a byte and
// copied in one append.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x7f; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

void append_unit(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\',
                         'u',
                         kHex[(unit >> 12) & 0xf],
                         kHex[(unit >> 8) & 0xf],
                         kHex[(unit >> 4) & 0xf],
                         kHex[unit & 0xf]};
  out.append(escape, sizeof escape);
}

void append_escaped(std::string& out, char32_t code_point) {
  switch (code_point) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (code_point <= 0xffff) {
    append_unit(out, static_cast<unsigned>(code_point));
    return;
  }
  const unsigned above = static_cast<unsigned>(code_point) - 0x10000;
  append_unit(out, 0xd800 + (above >> 10));
  append_unit(out, 0xdc00 + (above & 0x3ff));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const size_t run = i;
    while (i < text.size() && kPlain[static_cast<unsigned char>(text[i])]) ++i;
    out.append(text, run, i - run);
    if (i == text.size()) break;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      append_escaped(out, static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      append_escaped(out, next_code_point(text, i));
    }
  }
  out += '"';
}

void append_json_value(std::string& out, const DirectoryValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) {
    append_number_text(out, *number);
  } else if (const auto* real = std::get_if<double>(&value)) {
    if (!std::isfinite(*real)) {
      out += "null";
    } else {
      append_number_text(out, *real);
    }
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace tessarin
