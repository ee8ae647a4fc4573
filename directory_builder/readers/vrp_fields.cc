#include "directory_builder/readers/vrp_fields.h"

#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "base/ip_prefix.h"

namespace tessarin::directory_builder {
namespace {

// A length of 1 to 3 decimal digits, as parse_ip_prefix reads one; no
// sign.
std::optional<int> parse_length(std::string_view digits) {
  if (digits.empty() || digits.size() > 3 || !is_ascii_digits(digits)) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

const char* vrp_from_fields(std::string_view asn_text,
                            std::string_view prefix_text,
                            std::string_view max_length_text, VrpRecord& vrp) {
  const size_t digits = leading_asn_digits(asn_text);
  const std::optional<uint32_t> asn = digits > 0 && digits == asn_text.size()
                                          ? parse_asn(asn_text)
                                          : std::nullopt;
  if (!asn) return "the ASN is not an AS number";
  // A VRP always names a length; a bare address is not one.
  const std::optional<IpPrefix> prefix =
      prefix_text.find('/') == std::string_view::npos
          ? std::nullopt
          : parse_ip_prefix(prefix_text);
  if (!prefix) return "the prefix is not an IP prefix";
  const std::optional<int> max_length = parse_length(max_length_text);
  if (!max_length) return "the maximum length is not a number";
  // The maximum length counts as the prefix is written: "::ffff:1.2.3.0/120"
  // is an IPv6 text whose maximum length runs to 128, though the prefix is
  // stored as the IPv4 one it maps.
  const bool written_v4 = prefix_text.find(':') == std::string_view::npos;
  const int max_bits = *max_length + (written_v4 ? kIpv4MappedBits : 0);
  if (max_bits < prefix->bits) {
    return "the maximum length is shorter than the prefix";
  }
  if (max_bits > 128) return "the maximum length is beyond the family's";
  vrp.prefix = *prefix;
  vrp.prefix.is_address = false;
  vrp.text = prefix_text;
  vrp.asn = *asn;
  vrp.max_bits = max_bits;
  return nullptr;
}

}  // namespace tessarin::directory_builder
