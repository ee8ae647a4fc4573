// The loopback side of the fuzz targets that go through the real HTTP layer:
// an in-process console server on an ephemeral port, and one exchange with
// it per input.
#ifndef TESSARIN_FUZZ_LOOPBACK_H_
#define TESSARIN_FUZZ_LOOPBACK_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "server/http/http_layer.h"

namespace tessarin::fuzzing {

// Starts a server for `endpoints` (which must live for the whole run) on a
// free loopback port and returns the port.
inline int start_server(std::span<const Endpoint> endpoints) {
  static ConsoleServer server;
  static const Settings settings;
  configure_server(server, endpoints, settings);
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread([] { server.listen_after_bind(); }).detach();
  return port;
}

// Sends `request` over a new connection and returns every byte of the
// answer. With `end_request`, the sending side is closed after the request,
// so that no read waits for more. Aborts when the server cannot be reached.
inline std::string exchange(int port, std::string_view request,
                            bool end_request) {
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
  if (end_request) shutdown(fd, SHUT_WR);
  char buffer[4096];
  std::string answer;
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

}  // namespace tessarin::fuzzing

#endif  // TESSARIN_FUZZ_LOOPBACK_H_
