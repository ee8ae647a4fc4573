// 16-byte addresses (base/ip_prefix.h) as pairs of numbers, for the walks
// that compare and bound prefixes in key order without byte loops.
#ifndef TESSARIN_DIRECTORY_BUILDER_ADDRESS_KEY_H_
#define TESSARIN_DIRECTORY_BUILDER_ADDRESS_KEY_H_

#include <cstdint>
#include <cstring>

#include "base/ip_prefix.h"

namespace tessarin::directory_builder {

// A 16-byte address as two big-endian numbers, compared as memcmp would.
struct AddressKey {
  uint64_t high;
  uint64_t low;
  bool operator<(const AddressKey& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
  bool operator==(const AddressKey&) const = default;
};

inline AddressKey key_of(const Address16& address) {
  uint64_t high, low;
  std::memcpy(&high, address.data(), sizeof high);
  std::memcpy(&low, address.data() + 8, sizeof low);
  return {__builtin_bswap64(high), __builtin_bswap64(low)};
}

// The last address of the prefix of `bits` bits that starts at `first`.
inline AddressKey last_of(AddressKey first, int bits) {
  const auto host = [](int kept) {
    return kept >= 64 ? uint64_t{0} : ~uint64_t{0} >> kept;
  };
  if (bits <= 64) return {first.high | host(bits), ~uint64_t{0}};
  return {first.high, first.low | host(bits - 64)};
}

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_ADDRESS_KEY_H_
