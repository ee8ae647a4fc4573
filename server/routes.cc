#include "server/routes.h"

#include "server/handlers.h"

namespace tessarin {
namespace {

constexpr Route kRoutes[] = {
    {"/", kGet | kPost, "home", home},
};

}  // namespace

std::span<const Route> route_table() { return kRoutes; }

}  // namespace tessarin
