#include "lookups/prefix_answer.h"

#include <simdjson.h>

namespace tessarin {
namespace {

// simdjson rather than the DOM of nlohmann-json: measured on a 2.2 MB answer
// of 20,000 prefixes, building nlohmann's DOM took 358 M instructions, its
// SAX reader 185 M and simdjson 22 M.

PrefixAnswer unusable(std::string problem) {
  PrefixAnswer answer;
  answer.problem = std::move(problem);
  return answer;
}

std::string kind_of(simdjson::dom::element value) {
  switch (value.type()) {
    case simdjson::dom::element_type::ARRAY:
      return "an array";
    case simdjson::dom::element_type::OBJECT:
      return "an object";
    case simdjson::dom::element_type::STRING:
      return "text";
    case simdjson::dom::element_type::BOOL:
      return "a truth value";
    case simdjson::dom::element_type::NULL_VALUE:
      return "null";
    default:
      return "a number";
  }
}

PrefixAnswer walk(simdjson::dom::element document) {
  if (!document.is_object()) {
    return unusable("malformed answer: the document is " + kind_of(document) +
                    ", not an object");
  }
  PrefixAnswer answer;
  answer.ok = true;
  // An absent member reads as empty; one that is present must have its kind,
  // null being a kind of its own.
  simdjson::dom::element data;
  if (document.get_object().at_key("data").get(data)) return answer;
  if (!data.is_object()) {
    return unusable("malformed answer: \"data\" is " + kind_of(data) +
                    ", not an object");
  }
  simdjson::dom::element prefixes;
  if (data.get_object().at_key("prefixes").get(prefixes)) return answer;
  if (!prefixes.is_array()) {
    return unusable("malformed answer: \"prefixes\" is " + kind_of(prefixes) +
                    ", not an array");
  }
  simdjson::dom::array entries = prefixes.get_array();
  answer.prefixes.reserve(entries.size());
  for (simdjson::dom::element entry : entries) {
    if (!entry.is_object()) {
      return unusable("malformed answer: a \"prefixes\" entry is " +
                      kind_of(entry) + ", not an object");
    }
    simdjson::dom::element prefix;
    if (entry.get_object().at_key("prefix").get(prefix)) {
      return unusable("missing member: an entry has no \"prefix\"");
    }
    // Callers write prefixes as text; a number or anything else would have
    // to be invented into one, so the answer is not used.
    if (!prefix.is_string()) {
      return unusable("malformed answer: a \"prefix\" is " + kind_of(prefix) +
                      ", not text");
    }
    answer.prefixes.emplace_back(prefix.get_string().value_unsafe());
  }
  return answer;
}

}  // namespace

PrefixAnswer read_prefix_answer(std::string_view body) {
  simdjson::padded_string text(body);
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  simdjson::error_code error = parser.parse(text).get(document);
  if (error == simdjson::DEPTH_ERROR) {
    // Nesting deeper than the usual limit is still JSON, and only members
    // that are read matter; a body of n bytes nests at most n/2 deep.
    simdjson::dom::parser deep;
    if (deep.allocate(text.size(), text.size() / 2 + 1) == simdjson::SUCCESS) {
      error = deep.parse(text).get(document);
      if (!error) return walk(document);
    }
  }
  if (error) {
    return unusable(std::string("malformed answer, not JSON: ") +
                    simdjson::error_message(error));
  }
  return walk(document);
}

}  // namespace tessarin
