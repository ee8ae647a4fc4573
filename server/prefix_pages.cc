// The handlers of "/ranges/<asn>" and "/ranges_json/<asn>": an ASN's
// announced prefixes as an HTML fragment and as a JSON document.
#include <nlohmann/json.hpp>

#include "lookups/prefixes.h"
#include "page/text.h"
#include "server/handlers.h"

namespace tessarin {

Answer show_ranges(const Call& call) {
  const std::string& asn = call.params.at(0);
  std::vector<std::string> prefixes = fetch_prefixes(asn);
  Answer answer;
  answer.body = "<h1>Prefixes for ";
  append_html_escaped(answer.body, asn);
  answer.body += "</h1><ul>";
  for (const std::string& prefix : prefixes) {
    answer.body += "<li>";
    append_html_escaped(answer.body, prefix);
    answer.body += "</li>";
  }
  answer.body += "</ul><a href='/'>Back</a>";
  return answer;
}

Answer ranges_json(const Call& call) {
  const std::string& asn = call.params.at(0);
  nlohmann::json document = {{"asn", asn}, {"prefixes", fetch_prefixes(asn)}};
  Answer answer;
  answer.content_type = "application/json";
  // Two-space indent, members in name order, pure ASCII with lower-case
  // \u escapes: the library's indented, ASCII-only form is exactly that.
  answer.body =
      document.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) +
      "\n";
  return answer;
}

}  // namespace tessarin
