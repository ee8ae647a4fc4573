// Matching a request target against the endpoint table.
#ifndef TESSARIN_SERVER_HTTP_ENDPOINT_MATCHING_H_
#define TESSARIN_SERVER_HTTP_ENDPOINT_MATCHING_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/endpoints.h"

namespace tessarin {

struct EndpointMatch {
  const Endpoint* endpoint = nullptr;  // null: no endpoint has this path
  std::vector<std::string> params;
};

// Percent-decodes the path of `target` (the query string is dropped unread)
// and returns the first endpoint whose pattern matches it exactly, letter case
// included. A decoded "/" (from "%2F") separates segments like any other.
EndpointMatch match_endpoint(std::span<const Endpoint> endpoints,
                             std::string_view target);

// The Allow header value for an endpoint serving `methods`: those methods, HEAD
// with GET, and OPTIONS, in alphabetical order ("GET, HEAD, OPTIONS, POST").
std::string allow_header(unsigned methods);

// True when `method` (as sent) is served for an endpoint with `methods`.
bool method_served(std::string_view method, unsigned methods);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_ENDPOINT_MATCHING_H_
