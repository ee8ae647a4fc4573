// Form bodies of every content type through the real HTTP layer: the input
// is a content type, a line feed, and a body, posted over loopback to an
// in-process server whose one endpoint checks the fields it was given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "fuzz/loopback.h"
#include "server/http/http_layer.h"

using namespace tessarin;

namespace {

Answer check_fields(const Settings&, const Call& call) {
  Answer answer;
  for (const auto& [name, value] : call.form) {
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) std::abort();
    answer.body += std::to_string(name.size() + value.size()) + " ";
  }
  return answer;
}

constexpr Endpoint kEndpoints[] = {{"/", kPost, "check_fields", check_fields}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = fuzzing::start_server(kEndpoints);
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
  std::string answer = fuzzing::exchange(port, request, false);
  if (!answer.starts_with("HTTP/1.1 ")) std::abort();  // always answered
  int status = std::atoi(answer.c_str() + 9);
  if (status != 200 && status != 400 && status != 413) std::abort();
  return 0;
}
