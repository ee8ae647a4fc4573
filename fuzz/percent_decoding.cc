// Request paths and URL-encoded form bodies: decoding never yields invalid
// UTF-8, and routing any target neither crashes nor returns an empty
// parameter.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "server/endpoints.h"
#include "server/http/decoding.h"
#include "server/http/endpoint_matching.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool plus_as_space : {false, true}) {
    std::string decoded = percent_decode_utf8(input, plus_as_space);
    if (!is_valid_utf8(decoded)) std::abort();
    if (decoded.size() > input.size() * 3) std::abort();  // U+FFFD is 3 bytes
  }
  for (const auto& [name, value] : decode_urlencoded(input)) {
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) std::abort();
  }
  EndpointMatch match = match_endpoint(endpoint_table(), input);
  for (const std::string& param : match.params) {
    if (param.empty() || param.find('/') != std::string::npos) std::abort();
    if (!is_valid_utf8(param)) std::abort();
  }
  return 0;
}
