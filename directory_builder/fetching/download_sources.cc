#include "directory_builder/fetching/download_sources.h"

namespace tessarin::directory_builder {
namespace {

// What each publisher asks to be credited with, as short statements of
// fact; the directory keeps them beside the rows they produced.
constexpr char kRipeLicence[] =
    "AS names published by the RIPE NCC (https://www.ripe.net), from the "
    "Regional Internet Registries' data; RIPE NCC terms of use apply.";
constexpr char kPeeringDbLicence[] =
    "Data from PeeringDB (https://www.peeringdb.com), used under the "
    "PeeringDB Acceptable Use Policy (https://www.peeringdb.com/aup).";
constexpr char kIpLocationLicence[] =
    "ip-location-db asn (https://github.com/sapics/ip-location-db), "
    "CC BY 4.0 (https://creativecommons.org/licenses/by/4.0/): data by "
    "RouteViews (https://www.routeviews.org), DB-IP (https://db-ip.com) and "
    "the NRO (https://www.nro.net), with modifications by ip-location-db.";

constexpr char kIpLocationBase[] =
    "https://cdn.jsdelivr.net/npm/@ip-location-db/asn/";

}  // namespace

std::vector<DownloadSource> default_download_sources() {
  return {
      {"ripe", "https://ftp.ripe.net/ripe/asnames/asn.txt",
       SourceFormat::kRipeAsNames, kRipeLicence, false},
      {"peeringdb", "https://www.peeringdb.com/api/net",
       SourceFormat::kPeeringDbNet, kPeeringDbLicence, true},
      {"iplocation-v4", std::string(kIpLocationBase) + "asn-ipv4.csv",
       SourceFormat::kIpLocationAsn, kIpLocationLicence, false},
      {"iplocation-v6", std::string(kIpLocationBase) + "asn-ipv6.csv",
       SourceFormat::kIpLocationAsn, kIpLocationLicence, false},
  };
}

bool replace_source_url(std::vector<DownloadSource>& sources,
                        std::string_view name, std::string_view url) {
  for (DownloadSource& source : sources) {
    if (source.name == name) {
      source.url = url;
      return true;
    }
  }
  return false;
}

}  // namespace tessarin::directory_builder
