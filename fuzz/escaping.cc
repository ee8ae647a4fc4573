// HTML escaping and the script string literal: the escaped text holds none
// of the characters that could end a value or start markup, and undoing the
// escapes gives back the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"

using namespace tessarin;

namespace {

std::string html_unescape(std::string_view text) {
  static const std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'},
      {"&lt;", '<'},
      {"&gt;", '>'},
      {"&#34;", '"'},
      {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto& [reference, c] : kReferences) {
      if (text.substr(i, reference.size()) == reference) {
        out += c;
        i += reference.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

// Undoes the escapes script_string_literal writes; aborts on any other.
std::string script_unescape(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') {
    std::abort();
  }
  std::string_view body = literal.substr(1, literal.size() - 2);
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\'' || c == '\n' || c == '\r') std::abort();  // would end it
    if (body.substr(i, 3) == "\xE2\x80\xA8" ||
        body.substr(i, 3) == "\xE2\x80\xA9") {
      std::abort();  // line terminators in script source
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= body.size()) std::abort();
    char e = body[i];
    if (e == '\\' || e == '\'') {
      out += e;
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 'x' || e == 'u') {
      size_t digits = e == 'x' ? 2 : 4;
      if (i + digits >= body.size()) {
        std::abort();
      }
      unsigned value =
          std::stoul(std::string(body.substr(i + 1, digits)), nullptr, 16);
      i += digits;
      if (value < 0x80) {
        out += static_cast<char>(value);
      } else if (value == 0x2028 || value == 0x2029) {
        out += "\xE2\x80";
        out += static_cast<char>(value == 0x2028 ? 0xA8 : 0xA9);
      } else {
        std::abort();
      }
    } else {
      std::abort();
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string escaped = html_escape(input);
  if (escaped.find_first_of("<>\"'") != std::string::npos) std::abort();
  if (html_unescape(escaped) != input) std::abort();

  std::string literal = script_string_literal(input);
  if (script_unescape(literal) != input) std::abort();
  // In an attribute the literal is escaped once more and must not close it.
  if (html_escape(literal).find('"') != std::string::npos) std::abort();
  return 0;
}
