#include "directory_builder/record.h"

#include <charconv>

#include "base/ascii.h"

namespace tessarin::directory_builder {

std::optional<uint32_t> parse_asn(std::string_view digits) {
  // Unsigned from_chars takes digits only and refuses a value beyond the
  // type's range; leading zeros are harmless.
  uint32_t value = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

size_t leading_asn_digits(std::string_view& text) {
  if (text.size() >= 2 && (text[0] == 'A' || text[0] == 'a') &&
      (text[1] == 'S' || text[1] == 's')) {
    text.remove_prefix(2);
  }
  size_t digits = 0;
  while (digits < text.size() && is_ascii_digit(text[digits])) {
    ++digits;
  }
  return digits;
}

}  // namespace tessarin::directory_builder
