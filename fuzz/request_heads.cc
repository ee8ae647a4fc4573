// Whole requests, request line and headers included, as raw bytes through the
// real connection handling and HTTP layer: the input is sent over loopback to
// an in-process server, the sending side is then closed, and whatever comes
// back must be a well-formed answer with a status this server gives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "fuzz/loopback.h"
#include "server/http/http_layer.h"

using namespace tessarin;

namespace {

// The handlers only check what the layer hands them: valid UTF-8 throughout.
Answer check_call(const Settings&, const Call& call) {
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

constexpr Endpoint kEndpoints[] = {
    {"/", kGet | kPost, "check_call", check_call},
    {"/item/<asn>", kGet, "check_call", check_call},
};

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

// Closing with unsent bytes unread resets the connection, which may take
// the answer with it; what does arrive must be well-formed.
void check_answer(const std::string& answer) {
  if (answer.empty()) return;
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) std::abort();
  if (!expected_status(std::atoi(answer.c_str() + 9))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = fuzzing::start_server(kEndpoints);
  // The end of the input is the end of the request: no read waits for more.
  check_answer(fuzzing::exchange(
      port, std::string_view(reinterpret_cast<const char*>(data), size), true));
  return 0;
}
