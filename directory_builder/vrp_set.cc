#include "directory_builder/vrp_set.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tessarin::directory_builder {
namespace {

// Prefix texts run from 9 bytes ("1.0.0.0/8") to 43; most are under 16.
constexpr uint64_t kTypicalText = 16;

uint64_t half(const Address16& address, size_t at) {
  uint64_t value;
  std::memcpy(&value, address.data() + at, sizeof value);
  return __builtin_bswap64(value);
}

bool key_less(const StoredVrp& a, const StoredVrp& b) {
  const uint64_t a_high = half(a.first, 0), b_high = half(b.first, 0);
  if (a_high != b_high) return a_high < b_high;
  const uint64_t a_low = half(a.first, 8), b_low = half(b.first, 8);
  if (a_low != b_low) return a_low < b_low;
  if (a.bits != b.bits) return a.bits < b.bits;
  if (a.asn != b.asn) return a.asn < b.asn;
  if (a.max_bits != b.max_bits) return a.max_bits < b.max_bits;
  // Texts are stored in the order VRPs were added: of equal keys, the first
  // added sorts first.
  return a.text_offset < b.text_offset;
}

bool same_key(const StoredVrp& a, const StoredVrp& b) {
  return a.bits == b.bits && a.asn == b.asn && a.max_bits == b.max_bits &&
         a.first == b.first;
}

}  // namespace

void VrpSet::reserve(uint64_t more) {
  // Room not written to is address space only, never memory in use.
  vrps_.reserve(vrps_.size() + more);
  texts_.reserve(texts_.size() + more * kTypicalText);
}

void VrpSet::add(const VrpRecord& vrp) {
  // Consecutive VRPs mostly share their trust anchor: one comparison finds
  // it; only a change looks the name up.
  if (tas_.empty() || tas_[last_ta_] != vrp.ta) {
    const auto [known, added] = ta_numbers_.try_emplace(
        std::string(vrp.ta), static_cast<uint32_t>(tas_.size()));
    if (added) tas_.emplace_back(vrp.ta);
    last_ta_ = known->second;
  }
  const std::string_view text = vrp.text.substr(0, UINT8_MAX);
  vrps_.push_back({vrp.prefix.first, vrp.asn,
                   static_cast<uint32_t>(texts_.size()), last_ta_,
                   static_cast<uint8_t>(text.size()),
                   static_cast<uint8_t>(vrp.prefix.bits),
                   static_cast<uint8_t>(vrp.max_bits), vrp.prefix.is_v4});
  texts_.append(text);
}

uint64_t VrpSet::finish() {
  // In place: a stable sort would need a second copy of the whole set.
  std::sort(vrps_.begin(), vrps_.end(), key_less);
  if (vrps_.empty()) return 0;
  size_t kept = 0;
  for (size_t i = 1; i < vrps_.size(); ++i) {
    if (!same_key(vrps_[kept], vrps_[i])) vrps_[++kept] = vrps_[i];
  }
  // The room left over was reserved, mostly never written: address space,
  // not memory, so not worth a copy of the set to give back.
  const uint64_t dropped = vrps_.size() - (kept + 1);
  vrps_.resize(kept + 1);
  return dropped;
}

std::vector<int> VrpSet::lengths() const {
  std::array<bool, 129> seen{};
  for (const StoredVrp& vrp : vrps_) seen[vrp.bits] = true;
  std::vector<int> lengths;
  for (int bits = 0; bits <= 128; ++bits) {
    if (seen[bits]) lengths.push_back(bits);
  }
  return lengths;
}

}  // namespace tessarin::directory_builder
