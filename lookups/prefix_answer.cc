#include "lookups/prefix_answer.h"

#include <nlohmann/json.hpp>

namespace tessarin {
namespace {

PrefixAnswer unusable(std::string problem) {
  PrefixAnswer answer;
  answer.problem = std::move(problem);
  return answer;
}

}  // namespace

PrefixAnswer read_prefix_answer(std::string_view body) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    return unusable(std::string("malformed answer, not JSON: ") + e.what());
  }
  if (!document.is_object()) {
    return unusable("malformed answer: the document is not an object");
  }
  PrefixAnswer answer;
  answer.ok = true;
  // An absent member reads as empty; one that is present must have its kind,
  // null being a kind of its own.
  auto data = document.find("data");
  if (data == document.end()) return answer;
  if (!data->is_object()) {
    return unusable("malformed answer: \"data\" is " +
                    std::string(data->type_name()) + ", not an object");
  }
  auto prefixes = data->find("prefixes");
  if (prefixes == data->end()) return answer;
  if (!prefixes->is_array()) {
    return unusable("malformed answer: \"prefixes\" is " +
                    std::string(prefixes->type_name()) + ", not an array");
  }
  answer.prefixes.reserve(prefixes->size());
  for (const auto& entry : *prefixes) {
    if (!entry.is_object()) {
      return unusable("malformed answer: a \"prefixes\" entry is " +
                      std::string(entry.type_name()) + ", not an object");
    }
    auto prefix = entry.find("prefix");
    if (prefix == entry.end()) {
      return unusable("missing member: an entry has no \"prefix\"");
    }
    // Callers write prefixes as text; a number or anything else would have
    // to be invented into one, so the answer is not used.
    if (!prefix->is_string()) {
      return unusable("malformed answer: a \"prefix\" is " +
                      std::string(prefix->type_name()) + ", not text");
    }
    answer.prefixes.push_back(prefix->get<std::string>());
  }
  return answer;
}

}  // namespace tessarin
