#include "directory_builder/fetching/download_sources.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "base/ascii.h"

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

// CAIDA's Acceptable Use Agreement asks users of its public datasets to
// cite the dataset with the date of the data used.
constexpr char kRelationshipsLicence[] =
    "The CAIDA AS Relationships Dataset, {date} "
    "(https://www.caida.org/catalog/datasets/as-relationships/), used under "
    "CAIDA's Acceptable Use Agreement for publicly accessible datasets.";

constexpr char kRisBase[] = "https://www.ris.ripe.net/dumps/";
constexpr char kIpLocationBase[] =
    "https://cdn.jsdelivr.net/npm/@ip-location-db/asn/";

}  // namespace

std::vector<DownloadSource> default_download_sources() {
  return {
      {"ripe", "https://ftp.ripe.net/ripe/asnames/asn.txt",
       SourceFormat::kRipeAsNames, kRipeLicence, false, ""},
      {"peeringdb", "https://www.peeringdb.com/api/net",
       SourceFormat::kPeeringDbNet, kPeeringDbLicence, true, ""},
      {"ris-v4", std::string(kRisBase) + "riswhoisdump.IPv4.gz",
       SourceFormat::kRisWhoisDump, kRisLicence, false, ""},
      {"ris-v6", std::string(kRisBase) + "riswhoisdump.IPv6.gz",
       SourceFormat::kRisWhoisDump, kRisLicence, false, ""},
      // About 80 MB of JSON, a tenth of that compressed: every transfer asks
      // for a compressed answer (transfer.cc).
      {"rpki", "https://console.rpki-client.org/vrps.json",
       SourceFormat::kRpkiVrps, kRpkiLicence, false, ""},
      // One file a month, published some days into the month; serial-2
      // files say how each link was seen.
      {"relationships",
       "https://publicdata.caida.org/datasets/as-relationships/serial-2/",
       SourceFormat::kAsRelationships, kRelationshipsLicence, false,
       ".as-rel2.txt.bz2"},
      // The exchanges, their LANs, the LANs' prefixes and the members'
      // ports: each listing tells by its records which it is.
      {"peeringdb-ix", "https://www.peeringdb.com/api/ix",
       SourceFormat::kPeeringDbExchanges, kPeeringDbLicence, true, ""},
      {"peeringdb-ixlan", "https://www.peeringdb.com/api/ixlan",
       SourceFormat::kPeeringDbExchanges, kPeeringDbLicence, true, ""},
      {"peeringdb-ixpfx", "https://www.peeringdb.com/api/ixpfx",
       SourceFormat::kPeeringDbExchanges, kPeeringDbLicence, true, ""},
      {"peeringdb-netixlan", "https://www.peeringdb.com/api/netixlan",
       SourceFormat::kPeeringDbExchanges, kPeeringDbLicence, true, ""},
  };
}

std::vector<DownloadSource> optional_download_sources() {
  // Not fetched by default: the publisher has deprecated these npm copies
  // (they contain bugs and stop being updated), and asn-ipv4.csv is over
  // the CDN's 20 MB per-file limit. Names come from PeeringDB and the
  // registry's list, which covers every allocated ASN.
  return {
      {"iplocation-v4", std::string(kIpLocationBase) + "asn-ipv4.csv",
       SourceFormat::kIpLocationAsn, kIpLocationLicence, false, ""},
      {"iplocation-v6", std::string(kIpLocationBase) + "asn-ipv6.csv",
       SourceFormat::kIpLocationAsn, kIpLocationLicence, false, ""},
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

std::vector<std::string> candidate_urls(const DownloadSource& source,
                                        int64_t now) {
  if (source.monthly_file.empty() || !source.url.ends_with('/')) {
    return {source.url};
  }
  const auto time = static_cast<std::time_t>(now);
  std::tm parts{};
  gmtime_r(&time, &parts);
  int year = parts.tm_year + 1900;
  int month = parts.tm_mon + 1;
  std::vector<std::string> urls;
  for (int back = 0; back <= kMonthsBack; ++back) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d01", year, month);
    urls.push_back(source.url + date + source.monthly_file);
    if (--month == 0) {
      month = 12;
      --year;
    }
  }
  return urls;
}

std::string attribution(const DownloadSource& source, std::string_view url,
                        int64_t fetched_at) {
  std::string text = source.licence;
  const size_t at = text.find("{date}");
  if (at == std::string::npos) return text;
  const std::string_view file = url.substr(url.rfind('/') + 1);
  std::string date;
  if (file.size() >= 8 && is_ascii_digits(file.substr(0, 8))) {
    date = std::string(file.substr(0, 4)) + "-" +
           std::string(file.substr(4, 2)) + "-" +
           std::string(file.substr(6, 2));
  } else {
    const auto time = static_cast<std::time_t>(fetched_at);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
    date = day;
  }
  return text.replace(at, 6, date);
}

}  // namespace tessarin::directory_builder
