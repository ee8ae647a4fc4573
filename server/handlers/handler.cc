#include "server/handlers/handler.h"

#include <cstdio>
#include <utility>

#include "base/failure.h"
#include "base/search_fields.h"
#include "base/text.h"
#include "lookups/prefixes.h"

namespace tessarin {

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
