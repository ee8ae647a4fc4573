#include "server/http/entity_tags.h"

namespace tessarin {
namespace {

bool is_list_space(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

bool if_none_match_names(std::string_view field, std::string_view etag) {
  size_t at = 0;
  auto skip_separators = [&] {
    while (at < field.size() && is_list_space(field[at])) ++at;
  };
  skip_separators();
  if (field.substr(at, 1) == "*") {
    return field.find_first_not_of(" \t", at + 1) == std::string_view::npos;
  }
  while (at < field.size()) {
    if (field.substr(at, 2) == "W/") at += 2;
    // A tag's quotes enclose any byte but a quote, commas included.
    if (at >= field.size() || field[at] != '"') return false;
    const size_t close = field.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    if (field.substr(at, close + 1 - at) == etag) return true;
    at = close + 1;
    skip_separators();
  }
  return false;
}

}  // namespace tessarin
