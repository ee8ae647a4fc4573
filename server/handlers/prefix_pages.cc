// The handlers of "/ranges/<asn>" and "/ranges_json/<asn>": an ASN's
// announced prefixes as an HTML fragment and as a JSON document.
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "server/handlers/handlers.h"
#include "server/handlers/prefix_documents.h"

namespace tessarin {

std::string prefix_fragment(std::string_view asn,
                            const std::vector<std::string>& prefixes) {
  std::string fragment = "<h1>Prefixes for ";
  append_html_escaped(fragment, asn);
  fragment += "</h1><ul>";
  for (const std::string& prefix : prefixes) {
    fragment += "<li>";
    append_html_escaped(fragment, prefix);
    fragment += "</li>";
  }
  fragment += "</ul><a href='/'>Back</a>";
  return fragment;
}

std::string prefix_json_document(std::string_view asn,
                                 const std::vector<std::string>& prefixes) {
  nlohmann::json document = {{"asn", asn}, {"prefixes", prefixes}};
  // Two-space indent, members in name order, pure ASCII with lower-case
  // \u escapes: the library's indented, ASCII-only form is exactly that.
  return document.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) +
         "\n";
}

Answer show_ranges(const Settings& settings, const Call& call) {
  const std::string& asn = call.params.at(0);
  Answer answer;
  answer.body = prefix_fragment(asn, look_up_prefixes(settings, asn));
  return answer;
}

Answer ranges_json(const Settings& settings, const Call& call) {
  const std::string& asn = call.params.at(0);
  Answer answer;
  answer.content_type = "application/json";
  answer.body = prefix_json_document(asn, look_up_prefixes(settings, asn));
  return answer;
}

}  // namespace tessarin
