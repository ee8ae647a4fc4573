#include "directory_builder/fetching/download_sources.h"

#include <utility>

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

constexpr char kRisLicence[] =
    "Routes seen by the route collectors of RIPE NCC, Routing Information "
    "Service (RIS, https://ris.ripe.net); RIPE NCC terms of use apply.";

constexpr char kRpkiLicence[] =
    "Validated ROA payloads (VRPs) of the trust anchors of the five Regional "
    "Internet Registries (AFRINIC, APNIC, ARIN, LACNIC, RIPE NCC), as "
    "validated by rpki-client's console (https://console.rpki-client.org).";

constexpr char kRisBase[] = "https://www.ris.ripe.net/dumps/";
constexpr char kIpLocationBase[] =
    "https://cdn.jsdelivr.net/npm/@ip-location-db/asn/";

}  // namespace

std::vector<DownloadSource> default_download_sources() {
  return {
      {"ripe", "https://ftp.ripe.net/ripe/asnames/asn.txt",
       SourceFormat::kRipeAsNames, kRipeLicence, false},
      {"peeringdb", "https://www.peeringdb.com/api/net",
       SourceFormat::kPeeringDbNet, kPeeringDbLicence, true},
      {"ris-v4", std::string(kRisBase) + "riswhoisdump.IPv4.gz",
       SourceFormat::kRisWhoisDump, kRisLicence, false},
      {"ris-v6", std::string(kRisBase) + "riswhoisdump.IPv6.gz",
       SourceFormat::kRisWhoisDump, kRisLicence, false},
      // About 80 MB of JSON, a tenth of that compressed: every transfer asks
      // for a compressed answer (transfer.cc).
      {"rpki", "https://console.rpki-client.org/vrps.json",
       SourceFormat::kRpkiVrps, kRpkiLicence, false},
  };
}

std::vector<DownloadSource> optional_download_sources() {
  // Not fetched by default: the publisher has deprecated these npm copies
  // (they contain bugs and stop being updated), and asn-ipv4.csv is over
  // the CDN's 20 MB per-file limit. Names come from PeeringDB and the
  // registry's list, which covers every allocated ASN.
  return {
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
  for (DownloadSource& source : optional_download_sources()) {
    if (source.name == name) {
      source.url = url;
      sources.push_back(std::move(source));
      return true;
    }
  }
  return false;
}

}  // namespace tessarin::directory_builder
