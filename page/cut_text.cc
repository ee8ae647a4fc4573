#include "page/cut_text.h"

#include "base/text.h"

namespace tessarin {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// The byte length of the first `count` code points of `text`, or
// text.size() when it has no more.
size_t code_points_length(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    next_code_point(text, i);
  }
  return i;
}

}  // namespace

std::string cut_text(std::string_view text, size_t most) {
  // Every code point takes at least one byte: a text this short fits.
  if (text.size() <= most) return std::string(text);
  const size_t whole = code_points_length(text, most);
  if (whole == text.size()) return std::string(text);
  std::string cut(text.substr(0, code_points_length(text, most - 1)));
  cut += kEllipsis;
  return cut;
}

void append_cut_html(std::string& out, std::string_view text, size_t most) {
  if (text.size() <= most) {
    append_html_escaped(out, text);
    return;
  }
  append_html_escaped(out, cut_text(text, most));
}

}  // namespace tessarin
