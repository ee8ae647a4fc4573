// The announced-prefix client: asks the RIPE Stat data API which IP
// prefixes an ASN announces.
#ifndef TESSARIN_LOOKUPS_PREFIXES_H_
#define TESSARIN_LOOKUPS_PREFIXES_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

struct CurlLibrary;  // lookups/curl_library.h

// Where the prefix service is reached and how long the client waits for
// it. The built-in value is RIPE Stat's public host over HTTPS, verified
// against the system's trusted authorities.
struct PrefixService {
  std::string scheme = "https";
  std::string host = "stat.ripe.net";
  int port = 443;
  std::string ca_file;  // empty: the system's trusted authorities
  // Connecting, TLS included, may take this long.
  std::chrono::milliseconds connect_limit{12000};
  // A standing connection may deliver nothing for this long; an answer
  // that keeps delivering may take longer in all.
  std::chrono::milliseconds stall_limit{12000};
};

// The request target for `asn`: the data call's path and the single query
// key "resource", its value percent-encoded by `curl` (all but A-Z a-z 0-9
// - . _ ~).
std::string prefix_request_target(const CurlLibrary& curl,
                                  std::string_view asn);

// What one lookup found: the prefixes in the service's order, duplicates
// kept, or an empty list. `failure` describes a failed exchange (no
// connection, time-out, TLS failure, too many redirects, an answer that is
// not the expected document) and is empty otherwise, also when a final
// status other than 200 gave the empty list.
struct PrefixLookup {
  std::vector<std::string> prefixes;
  std::string failure;
};

// The prefixes `asn` (used unchanged) announces, asked of `service`. Never
// throws; every failure is reported in the result.
PrefixLookup fetch_prefixes(std::string_view asn, const PrefixService& service);

// The line a failed lookup adds to the console's output: "Error fetching
// prefixes for <asn>: <failure>" and a line feed, with control bytes in the
// ASN written as \xNN so that it stays one line.
std::string prefix_failure_line(std::string_view asn, std::string_view failure);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_PREFIXES_H_
