// Form bodies of every content type through the real HTTP layer: the input
// is a content type, a line feed, and a body, posted over loopback to an
// in-process server whose one route checks the fields it was given.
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

Answer check_fields(const Call& call) {
  Answer answer;
  for (const auto& [name, value] : call.form) {
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) std::abort();
    answer.body += std::to_string(name.size() + value.size()) + " ";
  }
  return answer;
}

constexpr Route kRoutes[] = {{"/", kPost, "check_fields", check_fields}};

int start_server() {
  static ConsoleServer server;
  configure_server(server, kRoutes);
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread([] { server.listen_after_bind(); }).detach();
  return port;
}

void post(int port, const std::string& request) {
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
  char buffer[4096];
  std::string answer;
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!answer.starts_with("HTTP/1.1 ")) std::abort();  // always answered
  int status = std::atoi(answer.c_str() + 9);
  if (status != 200 && status != 400 && status != 413) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = start_server();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string content_type(input.substr(0, newline));
  if (content_type.find('\r') != std::string::npos) return 0;
  std::string_view body = input.substr(newline + 1);
  std::string request =
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + content_type +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      std::string(body);
  post(port, request);
  return 0;
}
