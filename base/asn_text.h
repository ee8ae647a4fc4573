// How an ASN is written with "AS" in front: the form the directory builder
// stores and the ranges export names its rows and file by.
#ifndef TESSARIN_BASE_ASN_TEXT_H_
#define TESSARIN_BASE_ASN_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace tessarin {

// "AS" followed by the number in decimal: "AS13335".
inline std::string asn_text(uint64_t number) {
  return "AS" + std::to_string(number);
}

// `text` with "AS" put in front unless it already starts with those two
// letters, in any letter case (then it keeps its own spelling); empty text
// stays empty.
inline std::string with_as_prefix(std::string_view text) {
  if (text.empty()) return std::string();
  bool has_as = text.size() >= 2 && to_lower_ascii(text[0]) == 'a' &&
                to_lower_ascii(text[1]) == 's';
  return has_as ? std::string(text) : "AS" + std::string(text);
}

}  // namespace tessarin

#endif  // TESSARIN_BASE_ASN_TEXT_H_
