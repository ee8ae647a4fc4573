// The prefix service's answer: any bytes give either a usable list with no
// problem stated, or no list and a stated problem.
#include "lookups/prefix_answer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrefixAnswer answer = read_prefix_answer(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (answer.ok != answer.problem.empty()) std::abort();
  if (!answer.ok && !answer.prefixes.empty()) std::abort();
  for (const std::string& prefix : answer.prefixes) {
    if (!is_valid_utf8(prefix)) std::abort();  // JSON text is UTF-8
  }
  return 0;
}
