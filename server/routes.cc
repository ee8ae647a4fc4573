#include "server/routes.h"

#include "server/handlers.h"

namespace tessarin {
namespace {

constexpr Route kRoutes[] = {
    {"/", kGet | kPost, "home", home},
    {"/ranges/<asn>", kGet, "show_ranges", show_ranges},
    {"/ranges_json/<asn>", kGet, "ranges_json", ranges_json},
    {"/export_csv", kPost, "export_csv", export_csv},
    {"/export_ranges_csv", kPost, "export_ranges_csv", export_ranges_csv},
};

}  // namespace

std::span<const Route> route_table() { return kRoutes; }

}  // namespace tessarin
