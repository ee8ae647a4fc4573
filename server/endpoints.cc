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
    {"/as/<asn>", kGet, "as_page", as_page},
    {"/as_json/<asn>", kGet, "as_json", as_json},
    {"/export_links_csv", kPost, "export_links_csv", export_links_csv},
    {"/assets/<folder>/<file>", kGet, "asset_file", asset_file},
};

}  // namespace

std::span<const Endpoint> endpoint_table() { return kEndpoints; }

}  // namespace tessarin
