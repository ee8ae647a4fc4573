#include "base/rpki_table.h"

namespace tessarin {
namespace {

struct StateName {
  RpkiState state;
  std::string_view text;
};

constexpr StateName kStateNames[] = {
    {RpkiState::kValid, "valid"},
    {RpkiState::kInvalidLength, "invalid-length"},
    {RpkiState::kInvalidOrigin, "invalid-origin"},
    {RpkiState::kNotFound, "not-found"},
};

}  // namespace

std::string_view rpki_state_text(RpkiState state) {
  for (const StateName& name : kStateNames) {
    if (name.state == state) return name.text;
  }
  return {};
}

std::optional<RpkiState> rpki_state_of(std::string_view text) {
  for (const StateName& name : kStateNames) {
    if (name.text == text) return name.state;
  }
  return std::nullopt;
}

RpkiState validate_origin(int route_bits, int64_t origin,
                          std::span<const CoveringVrp> covering) {
  if (covering.empty()) return RpkiState::kNotFound;
  bool origin_named = false;
  for (const CoveringVrp& vrp : covering) {
    // AS0 authorises no origin (RFC 6483 section 4): a route from AS0 is
    // never matched by it, and is invalid wherever a VRP covers it.
    if (vrp.asn != origin || vrp.asn == 0) continue;
    if (route_bits <= vrp.max_bits) return RpkiState::kValid;
    origin_named = true;
  }
  return origin_named ? RpkiState::kInvalidLength : RpkiState::kInvalidOrigin;
}

}  // namespace tessarin
