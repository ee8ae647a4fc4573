#include "directory_builder/route_set.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace tessarin::directory_builder {
namespace {

// The address's 8 bytes from `at` as one big-endian number, so that two
// comparisons order the 16 bytes as memcmp would, without its call.
uint64_t half(const Address16& address, size_t at) {
  uint64_t value;
  std::memcpy(&value, address.data() + at, sizeof value);
  return __builtin_bswap64(value);
}

bool key_less(const StoredRoute& a, const StoredRoute& b) {
  const uint64_t a_high = half(a.first, 0), b_high = half(b.first, 0);
  if (a_high != b_high) return a_high < b_high;
  const uint64_t a_low = half(a.first, 8), b_low = half(b.first, 8);
  if (a_low != b_low) return a_low < b_low;
  if (a.bits != b.bits) return a.bits < b.bits;
  return a.origin < b.origin;
}

bool same_key(const StoredRoute& a, const StoredRoute& b) {
  return a.bits == b.bits && a.origin == b.origin && a.first == b.first;
}

}  // namespace

void RouteSet::add(const RouteRecord& route, uint8_t source) {
  // A prefix's text is at most 43 bytes ("ffff:...:ffff/128"); the reader
  // has parsed it, so anything longer cannot arrive.
  const std::string_view text = route.text.substr(0, UINT8_MAX);
  routes_.push_back(
      {route.prefix.first, route.origin, route.peers,
       static_cast<uint32_t>(texts_.size()), static_cast<uint8_t>(text.size()),
       static_cast<uint8_t>(route.prefix.bits), source, route.prefix.is_v4});
  texts_.append(text);
}

uint64_t RouteSet::finish() {
  std::sort(routes_.begin(), routes_.end(), key_less);
  if (routes_.empty()) return 0;
  size_t kept = 0;
  for (size_t i = 1; i < routes_.size(); ++i) {
    if (same_key(routes_[kept], routes_[i])) {
      routes_[kept].peers = std::max(routes_[kept].peers, routes_[i].peers);
    } else {
      routes_[++kept] = routes_[i];
    }
  }
  const uint64_t merged = routes_.size() - (kept + 1);
  routes_.resize(kept + 1);
  routes_.shrink_to_fit();
  return merged;
}

std::vector<OriginRoutes> RouteSet::per_origin(
    std::span<const RpkiState> states) const {
  std::unordered_map<uint32_t, OriginRoutes> counts;
  for (size_t i = 0; i < routes_.size(); ++i) {
    const StoredRoute& route = routes_[i];
    OriginRoutes& entry = counts[route.origin];
    entry.origin = route.origin;
    ++(route.is_v4 ? entry.v4 : entry.v6);
    if (i >= states.size()) continue;
    if (states[i] == RpkiState::kValid) {
      ++entry.valid;
    } else if (states[i] != RpkiState::kNotFound) {
      ++entry.invalid;
    }
  }
  std::vector<OriginRoutes> sorted;
  sorted.reserve(counts.size());
  for (const auto& [origin, entry] : counts) sorted.push_back(entry);
  std::sort(sorted.begin(), sorted.end(),
            [](const OriginRoutes& a, const OriginRoutes& b) {
              return a.origin < b.origin;
            });
  return sorted;
}

std::vector<uint32_t> RouteSet::origins_of(uint8_t source) const {
  std::vector<uint32_t> origins;
  for (const StoredRoute& route : routes_) {
    if (route.source == source) origins.push_back(route.origin);
  }
  std::sort(origins.begin(), origins.end());
  origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
  return origins;
}

std::vector<int> RouteSet::lengths() const {
  std::array<bool, 129> seen{};
  for (const StoredRoute& route : routes_) seen[route.bits] = true;
  std::vector<int> lengths;
  for (int bits = 0; bits <= 128; ++bits) {
    if (seen[bits]) lengths.push_back(bits);
  }
  return lengths;
}

}  // namespace tessarin::directory_builder
