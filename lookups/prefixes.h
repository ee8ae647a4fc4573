// The announced-prefix client: asks the RIPE Stat data API which IP
// prefixes an ASN announces.
#ifndef TESSARIN_LOOKUPS_PREFIXES_H_
#define TESSARIN_LOOKUPS_PREFIXES_H_

#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

struct CurlLibrary;  // lookups/curl_library.h

// Where the prefix service is reached. The built-in value is RIPE Stat's
// public host over HTTPS, verified against the system's trusted authorities.
struct PrefixService {
  std::string scheme = "https";
  std::string host = "stat.ripe.net";
  int port = 443;
  std::string ca_file;  // empty: the system's trusted authorities
};

// The service the handlers ask: the built-in one unless start-up replaced it
// (only development builds do, to reach a local test service).
const PrefixService& prefix_service();
// Replaces the service for the rest of the process; call before serving.
void use_prefix_service(PrefixService service);

// The request target for `asn`: the data call's path and the single query
// key "resource", its value percent-encoded by `curl` (all but A-Z a-z 0-9
// - . _ ~).
std::string prefix_request_target(const CurlLibrary& curl,
                                  std::string_view asn);

// The prefixes `asn` announces, in the service's order, duplicates kept.
// Never fails outward: a failed exchange or an answer that is not the
// expected document gives an empty list and one line "Error fetching
// prefixes for <asn>: <description>" on standard output; a final status
// other than 200 gives an empty list and no line.
std::vector<std::string> fetch_prefixes(
    std::string_view asn, const PrefixService& service = prefix_service());

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_PREFIXES_H_
