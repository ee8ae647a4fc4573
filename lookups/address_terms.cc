/*
 * Reads a typed list of addresses and prefixes, all or nothing: either every piece parses and the
 * terms come back in the order written, or the result holds only a refusal message. The pieces are
 * views into the input, and each accepted one is copied into its term, so the result does not
 * depend on the caller's text.
 */
#include "lookups/address_terms.h"

#include "base/text.h"

namespace tessarin {
namespace {

bool is_separator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
         c == '\f' || c == '\v';
}

std::vector<std::string_view> split_terms(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    if (i > start) pieces.push_back(text.substr(start, i - start));
  }
  return pieces;
}

}  // namespace

AddressTerms read_address_terms(std::string_view text) {
  AddressTerms read;
  const std::vector<std::string_view> pieces = split_terms(text);
  if (pieces.empty()) {
    read.refusal =
        "Enter one or more IP addresses or prefixes (such as 192.0.2.1 or "
        "2001:db8::/32), separated by spaces or commas.";
    return read;
  }
  // Checked before any parsing, so an oversized list is refused by its count alone and its pieces
  // are not quoted back.
  if (pieces.size() > kMaxAddressTerms) {
    read.refusal = "An address search takes at most " +
                   grouped_number_text(kMaxAddressTerms) +
                   " addresses or prefixes; this one has " +
                   grouped_number_text(pieces.size()) +
                   ". Nothing was searched.";
    return read;
  }
  std::string refused;
  for (std::string_view piece : pieces) {
    if (std::optional<IpPrefix> prefix = parse_ip_prefix(piece)) {
      read.terms.push_back({std::string(piece), *prefix});
    } else {
      refused += refused.empty() ? "\"" : ", \"";
      refused.append(piece).append("\"");
    }
  }
  // One bad piece discards the good ones too; the loop runs to the end first so that the message
  // names every bad piece.
  if (!refused.empty()) {
    read.terms.clear();
    read.refusal =
        "Not an IP address or prefix: " + refused + ". Nothing was searched.";
  }
  return read;
}

}  // namespace tessarin
