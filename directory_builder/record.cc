#include "directory_builder/record.h"

#include <charconv>
#include <limits>

namespace tessarin::directory_builder {

std::optional<uint32_t> parse_asn(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parsed as 64 bits so that a value just past the 32-bit range is refused
  // rather than wrapped; leading zeros are harmless.
  uint64_t value = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() ||
      value > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace tessarin::directory_builder
