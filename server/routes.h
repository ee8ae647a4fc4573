// The console's route table: which path patterns exist, which methods each
// serves and which handler answers them.
#ifndef TESSARIN_SERVER_ROUTES_H_
#define TESSARIN_SERVER_ROUTES_H_

#include <span>
#include <string_view>

#include "server/handler.h"

namespace tessarin {

// The methods a route's handler serves, as bits. HEAD (for GET) and OPTIONS
// are added by the HTTP layer.
enum MethodBits : unsigned { kGet = 1u << 0, kPost = 1u << 1 };

struct Route {
  // "/" or segments such as "/ranges/<asn>", where "<name>" stands for one
  // non-empty path segment handed to the handler as a parameter.
  std::string_view pattern;
  unsigned methods;
  std::string_view handler_name;
  Handler handler;
};

// The routes in registration order; fixed for the life of the process.
std::span<const Route> route_table();

}  // namespace tessarin

#endif  // TESSARIN_SERVER_ROUTES_H_
