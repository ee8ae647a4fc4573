// The console's endpoints: which path patterns exist, which methods each
// serves and which handler answers them.
#ifndef TESSARIN_SERVER_ENDPOINTS_H_
#define TESSARIN_SERVER_ENDPOINTS_H_

#include <span>
#include <string_view>

#include "server/handlers/handler.h"

namespace tessarin {

// The methods an endpoint's handler serves, as bits. HEAD (for GET) and OPTIONS
// are added by the HTTP layer.
enum MethodBits : unsigned { kGet = 1u << 0, kPost = 1u << 1 };

struct Endpoint {
  // "/" or segments such as "/ranges/<asn>", where "<name>" stands for one
  // non-empty path segment handed to the handler as a parameter.
  std::string_view pattern;
  unsigned methods;
  std::string_view handler_name;
  Handler handler;
};

// The endpoints in registration order; fixed for the life of the process.
std::span<const Endpoint> endpoint_table();

}  // namespace tessarin

#endif  // TESSARIN_SERVER_ENDPOINTS_H_
