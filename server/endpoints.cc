#include "server/endpoints.h"

#include "server/handlers/handlers.h"

namespace tessarin {
namespace {

constexpr Endpoint kEndpoints[] = {
    {"/", kGet | kPost, "home", home},
    {"/ranges/<asn>", kGet, "show_ranges", show_ranges},
    {"/ranges_json/<asn>", kGet, "ranges_json", ranges_json},
    {"/export_csv", kPost, "export_csv", export_csv},
    {"/export_ranges_csv", kPost, "export_ranges_csv", export_ranges_csv},
};

}  // namespace

std::span<const Endpoint> endpoint_table() { return kEndpoints; }

}  // namespace tessarin
