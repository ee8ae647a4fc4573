#include "server/http/endpoint_matching.h"

#include "server/http/decoding.h"

namespace tessarin {
namespace {

// Splits "/a/b" into {"a", "b"}; "/" gives {""}, so that the root pattern
// and the root path compare equal and "/ranges/" keeps its empty segment.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

bool is_parameter(std::string_view segment) {
  return segment.size() > 2 && segment.front() == '<' && segment.back() == '>';
}

}  // namespace

EndpointMatch match_endpoint(std::span<const Endpoint> endpoints,
                             std::string_view target) {
  std::string path =
      percent_decode_utf8(target.substr(0, target.find('?')), false);
  EndpointMatch match;
  if (path.empty() || path.front() != '/') return match;
  std::vector<std::string_view> segments = split_segments(path);
  for (const Endpoint& endpoint : endpoints) {
    std::vector<std::string_view> pattern = split_segments(endpoint.pattern);
    if (pattern.size() != segments.size()) continue;
    std::vector<std::string> params;
    bool matched = true;
    for (size_t i = 0; i < pattern.size() && matched; ++i) {
      if (is_parameter(pattern[i])) {
        matched = !segments[i].empty();
        params.emplace_back(segments[i]);
      } else {
        matched = pattern[i] == segments[i];
      }
    }
    if (matched) {
      match.endpoint = &endpoint;
      match.params = std::move(params);
      return match;
    }
  }
  return match;
}

std::string allow_header(unsigned methods) {
  std::string allow;
  auto add = [&allow](std::string_view method) {
    if (!allow.empty()) allow += ", ";
    allow += method;
  };
  if (methods & kGet) add("GET");
  if (methods & kGet) add("HEAD");
  add("OPTIONS");
  if (methods & kPost) add("POST");
  return allow;
}

bool method_served(std::string_view method, unsigned methods) {
  if (method == "GET" || method == "HEAD") return (methods & kGet) != 0;
  if (method == "POST") return (methods & kPost) != 0;
  return false;
}

}  // namespace tessarin
