// Matching a request target against the route table.
#ifndef TESSARIN_SERVER_ROUTE_MATCHING_H_
#define TESSARIN_SERVER_ROUTE_MATCHING_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/routes.h"

namespace tessarin {

struct RouteMatch {
  const Route* route = nullptr;  // null: no route has this path
  std::vector<std::string> params;
};

// Percent-decodes the path of `target` (the query string is dropped unread)
// and returns the first route whose pattern matches it exactly, letter case
// included. A decoded "/" (from "%2F") separates segments like any other.
RouteMatch match_route(std::span<const Route> routes, std::string_view target);

// The Allow header value for a route serving `methods`: those methods, HEAD
// with GET, and OPTIONS, in alphabetical order ("GET, HEAD, OPTIONS, POST").
std::string allow_header(unsigned methods);

// True when `method` (as sent) is served for a route with `methods`.
bool method_served(std::string_view method, unsigned methods);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_ROUTE_MATCHING_H_
