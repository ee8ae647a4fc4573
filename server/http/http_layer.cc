#include "server/http/http_layer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "server/http/answer_sending.h"
#include "server/http/connection.h"
#include "server/http/cross_origin.h"
#include "server/http/decoding.h"
#include "server/http/endpoint_matching.h"
#include "server/http/request_forms.h"
#include "server/http/request_log.h"
#include "server/http/standard_pages.h"

namespace tessarin {
namespace {

constexpr char kServerName[] = "Tessarin/2.0";
constexpr char kHtml[] = "text/html; charset=utf-8";

constexpr char kTimedOut[] = "The request did not arrive in full in time.";

// A request the library could not read because the client stopped sending
// is answered as timed out, not as malformed.
int refusal_status(int status) {
  return status == 400 && current_connection().read_timed_out ? 408 : status;
}

void answer_page(httplib::Response& res, int status, std::string_view detail) {
  res.status = status;
  res.body = standard_page(status, detail);
  res.set_header("Content-Type", kHtml);
}

// The answers the server gives by itself, in the order it checks for them.
// Returns the endpoint match when the request is for a handler.
std::optional<EndpointMatch> admit(const httplib::Request& req,
                                   httplib::Response& res,
                                   std::span<const Endpoint> endpoints,
                                   const Settings& settings) {
  if (!is_local_host(req.get_header_value("Host"))) {
    answer_page(res, 403,
                "This console answers requests addressed to this machine "
                "only.");
    return std::nullopt;
  }
  if (refuse_cross_origin(req, settings.request_log)) {
    answer_page(res, 403,
                "This console answers requests from its own page only.");
    return std::nullopt;
  }
  EndpointMatch match = match_endpoint(endpoints, req.target);
  if (match.endpoint == nullptr) {
    answer_page(res, 404, "The requested URL was not found on the server.");
    return std::nullopt;
  }
  const std::string& method = requested_method(req);
  if (method == "OPTIONS") {
    res.status = 200;
    res.set_header("Allow", allow_header(match.endpoint->methods));
    return std::nullopt;
  }
  if (!method_served(method, match.endpoint->methods)) {
    answer_page(res, 405, "The method is not allowed for the requested URL.");
    res.set_header("Allow", allow_header(match.endpoint->methods));
    return std::nullopt;
  }
  return match;
}

// The values of every header line named `name`, joined as one list: several
// lines of a list-valued field say the same as one (RFC 9110, 5.3).
std::string list_header(const httplib::Request& req, const char* name) {
  std::string list;
  auto [first, end] = req.headers.equal_range(name);
  for (auto it = first; it != end; ++it) {
    if (!list.empty()) list += ", ";
    list += it->second;
  }
  return list;
}

void serve(const httplib::Request& req, httplib::Response& res,
           std::span<const Endpoint> endpoints, const Settings& settings,
           const httplib::ContentReader* reader) {
  // The body is read before anything is answered, even for an answer that
  // ignores it: closing a socket with unread data resets the connection,
  // and the client may lose the answer with it.
  FormFields form;
  if (reader && !read_form_body(req, *reader, form)) {
    int status = refusal_status(res.status >= 400 ? res.status : 400);
    res = httplib::Response();
    answer_page(
        res, status,
        status == 408 ? kTimedOut : "The request body could not be read.");
    return;
  }
  std::optional<EndpointMatch> match = admit(req, res, endpoints, settings);
  if (!match) return;
  if (!reader) form = form_of_read_body(req);
  Call call{requested_method(req), std::move(match->params), std::move(form),
            list_header(req, "If-None-Match")};
  std::string_view handler_name = match->endpoint->handler_name;
  auto log_failure = [handler_name, line = request_line(req),
                      &settings](std::exception_ptr failure) {
    FailureReport report = describe_failure(failure, handler_name, line);
    std::string text = diagnostic_text(report);
    std::fwrite(text.data(), 1, text.size(), settings.request_log);
    std::fflush(settings.request_log);
    return report;
  };
  try {
    put_answer(match->endpoint->handler(settings, call), res, log_failure);
  } catch (...) {
    FailureReport report = log_failure(std::current_exception());
    res = httplib::Response();
    res.status = 500;
    res.body = diagnostic_page(report);
    res.set_header("Content-Type", kHtml);
  }
}

// The HTTP date of this moment (RFC 9110's IMF-fixdate).
std::string http_date() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  size_t size =
      std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return std::string(text, size);
}

// False when the body's end is unknown: a Content-Length that is not a
// decimal number, or several that disagree. The library would read such a
// value as 0 and serve the request as if it had no body.
bool has_valid_content_length(const httplib::Request& req) {
  auto [first, end] = req.headers.equal_range("Content-Length");
  for (auto it = first; it != end; ++it) {
    const std::string& value = it->second;
    if (value.empty() || !is_ascii_digits(value) || value != first->second) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_local_host(std::string_view host) {
  if (host.empty()) return true;
  std::string name;
  if (host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() &&
        (rest.front() != ':' || !is_ascii_digits(rest.substr(1)))) {
      return false;
    }
    in6_addr address;
    name = host.substr(1, close - 1);
    return inet_pton(AF_INET6, name.c_str(), &address) == 1;
  }
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    if (!is_ascii_digits(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  name = host;
  in_addr address;
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) return true;
  name = lower_ascii(name);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name == "localhost" || name.ends_with(".localhost");
}

void configure_server(ConsoleServer& server,
                      std::span<const Endpoint> endpoints,
                      const Settings& settings) {
  server.set_request_log(settings.request_log);
  server.set_pre_routing_handler(
      [endpoints, &settings](const httplib::Request& req,
                             httplib::Response& res) {
        // Compressing on loopback costs time and saves nothing, and the library
        // picks an encoder from Accept-Encoding alone; answers are always
        // whole, so Range is dropped as well.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        headers.erase("Accept-Encoding");
        headers.erase("Range");
        const_cast<httplib::Request&>(req).ranges.clear();
        // Routing works from the raw target. The library's own decoded path is
        // only matched against its catch-all pattern, whose "." stops at a
        // decoded line break and whose regex engine recurses once per
        // character; a fixed path sidesteps both.
        const_cast<httplib::Request&>(req).path.assign(1, '/');
        if (!has_valid_content_length(req)) {
          answer_page(res, 400, "The request's Content-Length is not valid.");
          return httplib::Server::HandlerResponse::Handled;
        }
        // A request without Content-Length or chunked coding has an empty body,
        // but the library would wait for the peer to close instead.
        if (!req.has_header("Content-Length") &&
            !req.has_header("Transfer-Encoding")) {
          headers.emplace("Content-Length", "0");
        }
        // The library has no handler list for these methods; they carry no
        // body.
        if (req.method == "CONNECT" || req.method == "TRACE" ||
            req.method == "PRI") {
          admit(req, res, endpoints, settings);
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });

  auto plain = [endpoints, &settings](const httplib::Request& req,
                                      httplib::Response& res) {
    serve(req, res, endpoints, settings, nullptr);
  };
  auto with_body = [endpoints, &settings](
                       const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) {
    serve(req, res, endpoints, settings, &reader);
  };
  const char* any = ".*";
  server.Get(any, plain);
  server.Options(any, plain);
  server.Post(any, plain);
  server.Post(any, with_body);
  server.Put(any, plain);
  server.Put(any, with_body);
  server.Patch(any, plain);
  server.Patch(any, with_body);
  server.Delete(any, plain);
  server.Delete(any, with_body);

  // Errors the library answers by itself (a request it cannot read) get the
  // standard page too; answers that already have a body keep it.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        res.status = refusal_status(res.status);
        if (!res.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        answer_page(res, res.status,
                    res.status == 408
                        ? kTimedOut
                        : "The server could not handle this request.");
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& res) {
        res.headers.erase("Accept-Ranges");  // no ranges are served
        res.headers.erase("Date");
        res.headers.erase("Server");
        res.set_header("Date", http_date());
        res.set_header("Server", kServerName);
      });

  server.set_logger(log_request);
}

int bind_listener(httplib::Server& server, const char* host, int port) {
  int listener = -1;
  // The library's default is SO_REUSEPORT, which would let a second console
  // share the port instead of failing to bind it. SO_REUSEADDR alone still
  // allows a restart while old connections linger in TIME_WAIT.
  server.set_socket_options([&listener](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listener = sock;
  });
  int bound = port == 0 ? server.bind_to_any_port(host)
                        : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) return -1;
  // The library listens with a backlog of 5: a burst of page loads would
  // overflow it and wait a second for the SYN to be sent again. Listening
  // again on the same socket raises the backlog.
  if (listener >= 0) listen(listener, SOMAXCONN);
  return bound;
}

}  // namespace tessarin
