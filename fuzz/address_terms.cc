// The address search's term list: any bytes are read without fault; a list
// that is accepted holds 1 to 1,000 terms, each a piece of the input free of
// separators that reads as an address or prefix whose bounds agree with its
// length and whose usual text reads back as the same prefix; a refused list
// holds no terms and says why.
#include "lookups/address_terms.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/ip_prefix.h"

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const AddressTerms read = read_address_terms(text);
  if (!read.refusal.empty()) {
    if (!read.terms.empty()) std::abort();
    return 0;
  }
  if (read.terms.empty() || read.terms.size() > kMaxAddressTerms) std::abort();
  for (const AddressTerm& term : read.terms) {
    if (term.text.empty() ||
        term.text.find_first_of(", \t\n\r\f\v") != std::string::npos ||
        text.find(term.text) == std::string_view::npos) {
      std::abort();
    }
    const IpPrefix& prefix = term.prefix;
    const IpPrefix bounds = prefix_of(prefix.first, prefix.bits);
    if (bounds.first != prefix.first || bounds.last != prefix.last ||
        bounds.is_v4 != prefix.is_v4) {
      std::abort();
    }
    const std::optional<IpPrefix> again =
        parse_ip_prefix(ip_prefix_text(prefix));
    if (!again || again->first != prefix.first || again->bits != prefix.bits ||
        again->is_v4 != prefix.is_v4 ||
        again->is_address != prefix.is_address) {
      std::abort();
    }
  }
  return 0;
}
