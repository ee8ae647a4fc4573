#include "directory_builder/readers/name_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "base/text.h"

namespace tessarin::directory_builder {
namespace {

// Only the references that registry and organisation names are seen to
// carry; a page's full entity table would mostly decode text that was never
// meant as markup.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6>
    kNamedEntities = {{
        {"amp", "&"},
        {"lt", "<"},
        {"gt", ">"},
        {"quot", "\""},
        {"apos", "'"},
        {"nbsp", "\xC2\xA0"},
    }};

// A reference body never needs more than this ("#x10FFFF", "nbsp").
constexpr size_t kLongestReference = 8;

void append_utf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Appends the decoded form of the reference body `body` (the text between
// "&" and ";") and returns true, or returns false when it decodes to nothing.
bool append_reference(std::string& out, std::string_view body) {
  if (body.size() >= 2 && body[0] == '#') {
    int base = 10;
    std::string_view digits = body.substr(1);
    if (digits[0] == 'x' || digits[0] == 'X') {
      base = 16;
      digits.remove_prefix(1);
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(
        digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() ||
        end != digits.data() + digits.size() || value == 0 ||
        value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    append_utf8(out, value);
    return true;
  }
  for (const auto& [name, text] : kNamedEntities) {
    if (body == name) {
      out += text;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string utf8_from_utf8_or_latin1(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  // Each Latin-1 byte is the code point of the same value, so the
  // conversion cannot fail; no iconv descriptor is needed for it.
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    const size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(start, amp - start));
    const size_t semicolon = text.find(';', amp + 1);
    if (semicolon != std::string_view::npos &&
        semicolon - amp - 1 <= kLongestReference &&
        append_reference(out, text.substr(amp + 1, semicolon - amp - 1))) {
      start = semicolon + 1;
    } else {
      out += '&';
      start = amp + 1;
    }
  }
  out.append(text.substr(start));
  return out;
}

std::string clean_name(std::string_view text) {
  std::string decoded = decode_html_entities(text);
  for (char& c : decoded) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  // Trimmed in place: this runs for every line of the largest sources.
  const std::string_view kept = trim_white_space(decoded);
  const size_t start = static_cast<size_t>(kept.data() - decoded.data());
  decoded.resize(start + kept.size());
  decoded.erase(0, start);
  return decoded;
}

}  // namespace tessarin::directory_builder
