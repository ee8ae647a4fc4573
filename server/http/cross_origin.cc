#include "server/http/cross_origin.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/text.h"
#include "server/http/connection.h"
#include "server/http/request_log.h"

namespace tessarin {
namespace {

// A link followed from another site loads the page as a whole; that is the
// one thing a foreign page may make the browser ask for. An iframe, an
// image or a script of the console's is a navigation or fetch of another
// kind and is refused with the rest.
bool is_top_level_navigation(const RequestSource& request) {
  return (request.method == "GET" || request.method == "HEAD") &&
         request.fetch_mode == "navigate" && request.fetch_dest == "document";
}

bool is_own_origin(std::string_view origin,
                   std::span<const std::string> own_origins) {
  // Browsers write the scheme and host of an origin in small letters; a
  // client that does not is still asking for the same origin.
  const std::string lower = lower_ascii(origin);
  return std::find(own_origins.begin(), own_origins.end(), lower) !=
         own_origins.end();
}

std::optional<std::string> header_if_present(const httplib::Request& req,
                                             const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

}  // namespace

CrossOriginVerdict judge_cross_origin(
    const RequestSource& request, std::span<const std::string> own_origins) {
  CrossOriginVerdict verdict;
  if (request.fetch_site) {
    // A browser that sends Fetch Metadata says where the request comes from
    // better than the Origin header could: it also tells requests that carry
    // no Origin (a GET by an image or a script) apart.
    const std::string& site = *request.fetch_site;
    if (site == "same-origin" || site == "none") return verdict;
    if (is_top_level_navigation(request)) return verdict;
    verdict.refused = true;
  } else if (request.origin) {
    // An older browser: its Origin alone tells. Requests without one (a
    // plain navigation or a GET by an image) are then served, as are the
    // requests of clients that are no browser.
    if (is_own_origin(*request.origin, own_origins)) return verdict;
    verdict.refused = true;
  } else {
    return verdict;
  }
  verdict.refused_from = request.origin
                             ? "Origin: " + *request.origin
                             : "Sec-Fetch-Site: " + *request.fetch_site;
  return verdict;
}

std::vector<std::string> own_origins(std::string_view host, int port) {
  // An origin leaves out its scheme's default port.
  std::string suffix;
  if (port != 80) suffix.append(":").append(std::to_string(port));
  auto origin_of = [&suffix](std::string_view name) {
    std::string origin = "http://";
    origin.append(name).append(suffix);
    return origin;
  };
  std::vector<std::string> origins = {origin_of("127.0.0.1"),
                                      origin_of("localhost")};
  std::string name = lower_ascii(host);
  if (name.find(':') != std::string::npos) name = "[" + name + "]";
  if (!name.empty()) {
    std::string origin = origin_of(name);
    if (std::find(origins.begin(), origins.end(), origin) == origins.end()) {
      origins.push_back(std::move(origin));
    }
  }
  return origins;
}

bool refuse_cross_origin(const httplib::Request& req, std::FILE* log) {
  RequestSource source{requested_method(req), header_if_present(req, "Origin"),
                       header_if_present(req, "Sec-Fetch-Site"),
                       header_if_present(req, "Sec-Fetch-Mode"),
                       header_if_present(req, "Sec-Fetch-Dest")};
  // The connection's own end is the address and port the browser reached
  // the console at, whatever the settings say (a test listens on a free
  // port).
  CrossOriginVerdict verdict =
      judge_cross_origin(source, own_origins(req.local_addr, req.local_port));
  if (!verdict.refused) return false;
  // Said apart from the answer's own line, which does not name the origin,
  // so that a refused page of the user's own can be told from an attack.
  const ConnectionFacts& connection = current_connection();
  std::string line = "Refused a request from another origin (" +
                     escape_control_bytes(verdict.refused_from) + "): \"" +
                     escape_control_bytes(connection.request_line.empty()
                                              ? request_line(req)
                                              : connection.request_line) +
                     "\"\n";
  std::fwrite(line.data(), 1, line.size(), log);
  std::fflush(log);
  return true;
}

}  // namespace tessarin
