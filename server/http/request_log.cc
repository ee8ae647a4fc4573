#include "server/http/request_log.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/text.h"
#include "server/http/connection.h"

namespace tessarin {
namespace {

// Whether an answer reached its client is known only after the library has
// logged it, once the connection has waited for its last bytes.
thread_local std::string held_line;

std::string local_time_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[64];
  size_t size = std::strftime(text, sizeof text, "%d/%b/%Y %H:%M:%S", &parts);
  return std::string(text, size);
}

}  // namespace

std::string request_line(const httplib::Request& req) {
  return req.method + " " + req.target + " " + req.version;
}

void log_request(const httplib::Request& req, const httplib::Response& res) {
  // The library learns the client's address only after it has read the
  // request, and a request it cannot read leaves its fields empty or half
  // filled; the connection's own facts are known from the start.
  const ConnectionFacts& connection = current_connection();
  std::string line = !req.remote_addr.empty() ? req.remote_addr
                     : !connection.client_address.empty()
                         ? connection.client_address
                         : "-";
  line += " - - [" + local_time_stamp() + "] \"";
  // Control bytes in a logged request line would forge or garble log lines.
  line += escape_control_bytes(connection.request_line.empty()
                                   ? request_line(req)
                                   : connection.request_line);
  line += "\" " + std::to_string(res.status);
  held_line = std::move(line);
}

void write_held_log_line(std::FILE* log, const std::string& note) {
  if (held_line.empty()) return;
  std::string line = std::move(held_line);
  held_line.clear();
  if (!note.empty()) line += " - " + note;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), log);
  std::fflush(log);
}

}  // namespace tessarin
