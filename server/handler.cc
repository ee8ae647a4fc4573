#include "server/handler.h"

#include <cstdio>
#include <utility>

#include "base/failure.h"
#include "base/search_fields.h"
#include "base/text.h"
#include "lookups/prefixes.h"

namespace tessarin {
namespace {

// Decodes the code point at `text[i]` from UTF-8 and advances `i`; a byte
// that starts no well-formed sequence counts as itself. Handler texts are
// valid UTF-8 (form fields and path parameters are repaired on the way in).
char32_t next_code_point(std::string_view text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (lead < 0xC0 || i + length > text.size()) {
    ++i;
    return lead;
  }
  char32_t value = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length;
  return value;
}

}  // namespace

void add_header(Answer& answer, std::string_view name, std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    char32_t c = next_code_point(value, i);
    if (c == '\r' || c == '\n') {
      throw Failure(
          "HeaderValueError", "building the answer's headers",
          "the value of header " + std::string(name) + " holds a line break");
    }
    if (c > 0xFF) {
      throw Failure("HeaderValueError", "building the answer's headers",
                    "the value of header " + std::string(name) +
                        " holds a character that ISO-8859-1 cannot encode");
    }
    bytes.push_back(static_cast<char>(c));
  }
  answer.headers.emplace_back(name, std::move(bytes));
}

std::vector<std::string> look_up_prefixes(const Settings& settings,
                                          std::string_view asn) {
  PrefixLookup lookup = fetch_prefixes(asn, settings.prefix_service);
  if (!lookup.failure.empty()) {
    std::string line = prefix_failure_line(asn, lookup.failure);
    std::fwrite(line.data(), 1, line.size(), settings.failure_lines);
    std::fflush(settings.failure_lines);
  }
  return std::move(lookup.prefixes);
}

SearchRequest parse_search(const Call& call) {
  return {trim_white_space(form_field(call.form, "search_term").value_or("")),
          form_field(call.form, "search_by").value_or(kSearchFields[0].name)};
}

}  // namespace tessarin
