// Number text: every double and every 64-bit integer reads back as itself,
// in the plain or scientific layout its exponent calls for.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  double real;
  int64_t integer;
  std::memcpy(&real, data, 8);
  std::memcpy(&integer, data, 8);

  std::string text = number_text(integer);
  int64_t back = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), back);
  if (error != std::errc() || end != text.data() + text.size() ||
      back != integer) {
    std::abort();
  }

  text = number_text(real);
  if (std::isnan(real)) {
    if (text != "nan") std::abort();
    return 0;
  }
  double read = std::strtod(text.c_str(), nullptr);
  if (read != real || std::signbit(read) != std::signbit(real)) std::abort();
  if (std::isinf(real)) return 0;
  bool scientific = text.find('e') != std::string::npos;
  double magnitude = std::fabs(real);
  bool plain_range = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  if (scientific == plain_range) std::abort();
  if (!scientific && text.find('.') == std::string::npos) std::abort();
  return 0;
}
