// The term of an address search: IP addresses and prefixes separated by
// white space or commas, read into the 16-byte form of base/ip_prefix.h.
#ifndef TESSARIN_LOOKUPS_ADDRESS_TERMS_H_
#define TESSARIN_LOOKUPS_ADDRESS_TERMS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/ip_prefix.h"

namespace tessarin {

// The most addresses and prefixes one search may hold.
inline constexpr size_t kMaxAddressTerms = 1000;

struct AddressTerm {
  std::string text;  // as written
  IpPrefix prefix;
};

// The terms read, or, when any could not be, the message that says why
// (naming each term refused, or the limit) and no terms.
struct AddressTerms {
  std::vector<AddressTerm> terms;
  std::string refusal;
};

// Splits `text` on white space and commas and reads each piece with
// parse_ip_prefix. Refuses an empty list, more than kMaxAddressTerms pieces
// and any piece that is not an address or prefix.
AddressTerms read_address_terms(std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ADDRESS_TERMS_H_
