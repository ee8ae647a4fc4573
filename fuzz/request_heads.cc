// Whole requests, request line and headers included, as raw bytes through the
// real connection handling and HTTP layer: the input is sent over loopback to
// an in-process server, the sending side is then closed, and whatever comes
// back must be a well-formed answer with a status this server gives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "page/text.h"
#include "server/http_layer.h"

using namespace tessarin;

namespace {

// The handlers only check what the layer hands them: valid UTF-8 throughout.
Answer check_call(const Call& call) {
  Answer answer;
  if (!is_valid_utf8(call.method)) std::abort();
  for (const std::string& param : call.params) {
    if (!is_valid_utf8(param)) std::abort();
  }
  for (const auto& [name, value] : call.form) {
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) std::abort();
  }
  answer.body = "ok";
  return answer;
}

constexpr Route kRoutes[] = {
    {"/", kGet | kPost, "check_call", check_call},
    {"/item/<asn>", kGet, "check_call", check_call},
};

int start_server() {
  static ConsoleServer server;
  configure_server(server, kRoutes);
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread([] { server.listen_after_bind(); }).detach();
  return port;
}

bool expected_status(int status) {
  switch (status) {
    case 100:  // "Expect: 100-continue" is honoured before the answer
    case 200:
    case 400:
    case 403:
    case 404:
    case 405:
    case 408:
    case 413:
    case 414:
      return true;
    default:
      return false;
  }
}

void exchange(int port, std::string_view request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Thousands of closed connections a second leave their ports in TIME_WAIT;
  // each new connection comes from another loopback address (127.0.0.0/8)
  // so that the ports never run out.
  static uint32_t source = 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(0x7F000000u | (1u + source++ % 0xFFFFFEu));
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // libFuzzer's timer signal interrupts blocking calls: retry on EINTR.
  int connected;
  do {
    connected =
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) std::abort();  // the server must stay up
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n =
        send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server may answer before reading everything
    sent += static_cast<size_t>(n);
  }
  // The end of the input is the end of the request: no read waits for more.
  shutdown(fd, SHUT_WR);
  char buffer[4096];
  std::string answer;
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // Closing with unsent bytes unread resets the connection, which may take
  // the answer with it; what does arrive must be well-formed.
  if (answer.empty()) return;
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) std::abort();
  if (!expected_status(std::atoi(answer.c_str() + 9))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = start_server();
  exchange(port, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
