#include "page/asn_links.h"

#include "base/ascii.h"
#include "base/text.h"

namespace tessarin {

std::string as_page_path(uint32_t asn) { return "/as/" + std::to_string(asn); }

// The results table writes one of these a row, for 100,000 rows and more:
// the number goes straight into `out`.
void append_asn_link(std::string& out, uint32_t asn) {
  out += "<a class=\"asn-link\" href=\"/as/";
  append_number_text(out, int64_t{asn});
  out += "\">AS";
  append_number_text(out, int64_t{asn});
  out += "</a>";
}

void append_asn_link(std::string& out, uint32_t asn, std::string_view text) {
  out += "<a class=\"asn-link\" href=\"/as/";
  append_number_text(out, int64_t{asn});
  out += "\">";
  append_html_escaped(out, text);
  out += "</a>";
}

std::optional<uint32_t> asn_in_text(std::string_view text) {
  if (text.size() >= 2 && to_lower_ascii(text[0]) == 'a' &&
      to_lower_ascii(text[1]) == 's') {
    text.remove_prefix(2);
  }
  // Ten digits hold every 32-bit number; a leading zero is not how anyone
  // writes an ASN, but it names the same one.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace tessarin
