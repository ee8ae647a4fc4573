// The console's HTTP front, on top of cpp-httplib: endpoint dispatch, the
// server's own answers, framing headers and the request log.
#ifndef TESSARIN_SERVER_HTTP_HTTP_LAYER_H_
#define TESSARIN_SERVER_HTTP_HTTP_LAYER_H_

#include <span>
#include <string_view>

#include "server/endpoints.h"
#include "server/http/connection.h"
#include "server/http/httplib_adapter.h"
#include "server/settings.h"

namespace tessarin {

// Sets `server` up to serve `endpoints` (which must outlive it): exact path
// matching after percent-decoding, HEAD with GET, OPTIONS everywhere, 404 and
// 405 pages, a 403 for a Host that names no local address and for a request
// that a page of another origin made (cross_origin.h; one more log line
// names that origin), a 500 diagnostic page for a failed handler, a 408 for
// a client that stopped sending its request, Date and Server headers, and
// one log line per request on standard error. The handlers get `settings`,
// which must outlive the server, and the log lines and failure reports go
// where it says.
void configure_server(ConsoleServer& server,
                      std::span<const Endpoint> endpoints,
                      const Settings& settings);

// Binds `server` to host:port (port 0: any free one) for
// listen_after_bind, refusing to share the port with another listener.
// Returns the port bound, or -1 with errno set by the failed call.
int bind_listener(httplib::Server& server, const char* host, int port);

// True when a Host header value may reach the console: absent (empty), an IP
// address literal, "localhost" or a name ending in ".localhost", each with or
// without a port. Anything else is a name a foreign site could point at us.
bool is_local_host(std::string_view host);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_HTTP_LAYER_H_
