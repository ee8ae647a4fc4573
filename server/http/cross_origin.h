// Which requests a page of another origin may make of the console: the
// resource isolation policy over the browser's Fetch Metadata headers
// (Sec-Fetch-Site, -Mode, -Dest), with the Origin header for browsers that
// send none. A foreign page may still link to the console; it may not post
// to it, read its documents or make it answer anything else.
#ifndef TESSARIN_SERVER_HTTP_CROSS_ORIGIN_H_
#define TESSARIN_SERVER_HTTP_CROSS_ORIGIN_H_

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/httplib_adapter.h"

namespace tessarin {

// What a request says about where it comes from: its method and the values
// of the headers that tell, each nullopt when the request lacks it (an
// empty value is a value).
struct RequestSource {
  std::string method;
  std::optional<std::string> origin;
  std::optional<std::string> fetch_site;  // Sec-Fetch-Site
  std::optional<std::string> fetch_mode;  // Sec-Fetch-Mode
  std::optional<std::string> fetch_dest;  // Sec-Fetch-Dest
};

// The outcome for one request. `refused_from` names, when it is refused,
// what gave it away: "Origin: <value>" when it carries an Origin, else
// "Sec-Fetch-Site: <value>"; the values as received, unescaped.
struct CrossOriginVerdict {
  bool refused = false;
  std::string refused_from;
};

// Decides whether `request` is served. Served: Sec-Fetch-Site "same-origin"
// or "none"; neither Sec-Fetch-Site nor Origin (a client that is no
// browser); a GET or HEAD top-level navigation (Sec-Fetch-Mode "navigate",
// Sec-Fetch-Dest "document") from anywhere; without Sec-Fetch-Site, an
// Origin equal to one of `own_origins` (scheme and host in any letter
// case). Everything else is refused, "Origin: null" included. Sec-Fetch-*
// tokens must be written as browsers send them, in small letters.
CrossOriginVerdict judge_cross_origin(const RequestSource& request,
                                      std::span<const std::string> own_origins);

// The console's own origins when it is reached at the numeric address
// `host` (IPv6 without brackets) on `port`: "http://127.0.0.1:<port>",
// "http://localhost:<port>" and "http://<host>:<port>" (IPv6 in brackets),
// without repeats, in small letters, the port left out when it is 80.
std::vector<std::string> own_origins(std::string_view host, int port);

// Judges `req` as judge_cross_origin does, with the own origins of the
// address and port the connection reached. True when it is refused, after
// one line on `log` that names its Origin (or Sec-Fetch-Site) and request
// line, control bytes written as \xNN.
bool refuse_cross_origin(const httplib::Request& req, std::FILE* log);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_CROSS_ORIGIN_H_
