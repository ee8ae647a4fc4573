// IP addresses and prefixes in the one form the directory's routes and the
// address search share: 16 bytes, big-endian, IPv4 mapped into ::ffff:0:0/96
// so that both families sort and compare as one range of numbers.
#ifndef TESSARIN_BASE_IP_PREFIX_H_
#define TESSARIN_BASE_IP_PREFIX_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin {

using Address16 = std::array<unsigned char, 16>;

// Where IPv4 lives in the 16-byte form: ::ffff:0:0/96.
inline constexpr int kIpv4MappedBits = 96;

struct IpPrefix {
  Address16 first{};  // the lowest address, every host bit cleared
  Address16 last{};   // the highest address, every host bit set
  // The prefix length counted in the 16-byte form: an IPv4 /24 is 120.
  int bits = 128;
  // Inside ::ffff:0:0/96 with at least 96 bits: shown and counted as IPv4.
  bool is_v4 = false;
  // Written without a length: one address, not a prefix.
  bool is_address = false;

  // The length as written for its family: 24 for an IPv4 /24.
  int length() const { return is_v4 ? bits - kIpv4MappedBits : bits; }
};

// True when `address` lies in ::ffff:0:0/96, where IPv4 lives.
bool in_ipv4_space(const Address16& address);

// True when `prefix` is one address: written without a length, or with the
// full length of its family (/32, /128).
inline bool is_one_address(const IpPrefix& prefix) {
  return prefix.is_address || prefix.bits == 128;
}

// The prefix of `bits` bits (0 to 128) that holds `address`.
IpPrefix prefix_of(const Address16& address, int bits);

// Reads one address ("192.0.2.7", "2001:db8::1") or prefix ("192.0.2.0/24",
// "2001:db8::/32"). The address goes through inet_pton, so whatever it
// refuses is refused here (no shortened or octal IPv4 forms, no blanks); the
// length is 1 to 3 decimal digits, at most 32 for IPv4 and 128 for IPv6.
// "::ffff:1.2.3.4" (with a length of 96 or more) reads as the IPv4 address
// or prefix it maps. Host bits below the length are cleared, not refused.
// Returns nullopt for anything else.
std::optional<IpPrefix> parse_ip_prefix(std::string_view text);

// The prefix in its family's usual text: "192.0.2.0/24", "2001:db8::/32";
// an address without its length when `is_address` is set.
std::string ip_prefix_text(const IpPrefix& prefix);

// The prefix lengths, in the 16-byte form, that can cover an address of this
// family: 96 to 128 for IPv4 (an IPv6 route never covers IPv4 space), 0 to
// 128 for IPv6.
inline int shortest_covering_bits(bool is_v4) {
  return is_v4 ? kIpv4MappedBits : 0;
}

}  // namespace tessarin

#endif  // TESSARIN_BASE_IP_PREFIX_H_
