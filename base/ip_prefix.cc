#include "base/ip_prefix.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tessarin {
namespace {

constexpr Address16 kMappedHead = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// 1 to 3 ASCII digits and nothing else, so that no sign, blank or
// overlong number slips through; -1 otherwise.
int read_length(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool in_ipv4_space(const Address16& address) {
  return std::equal(kMappedHead.begin(), kMappedHead.begin() + 12,
                    address.begin());
}

IpPrefix prefix_of(const Address16& address, int bits) {
  IpPrefix prefix;
  prefix.bits = bits;
  for (int i = 0; i < 16; ++i) {
    const int kept = std::clamp(bits - 8 * i, 0, 8);
    const unsigned char mask =
        kept == 0 ? 0 : static_cast<unsigned char>(0xff << (8 - kept));
    prefix.first[i] = address[i] & mask;
    prefix.last[i] = address[i] | static_cast<unsigned char>(~mask);
  }
  prefix.is_v4 = bits >= kIpv4MappedBits && in_ipv4_space(address);
  return prefix;
}

std::optional<IpPrefix> parse_ip_prefix(std::string_view text) {
  const size_t slash = text.find('/');
  const std::string_view written = text.substr(0, slash);
  // inet_pton wants a terminated string; an embedded NUL must not cut the
  // text short and let the rest pass unread.
  if (written.find('\0') != std::string_view::npos || written.size() > 63) {
    return std::nullopt;
  }
  char buffer[64];
  std::memcpy(buffer, written.data(), written.size());
  buffer[written.size()] = '\0';

  Address16 address{};
  const bool written_v4 = written.find(':') == std::string_view::npos;
  if (written_v4) {
    std::copy(kMappedHead.begin(), kMappedHead.end(), address.begin());
    if (inet_pton(AF_INET, buffer, address.data() + 12) != 1) {
      return std::nullopt;
    }
  } else if (inet_pton(AF_INET6, buffer, address.data()) != 1) {
    return std::nullopt;
  }

  int bits = 128;
  if (slash != std::string_view::npos) {
    const int length = read_length(text.substr(slash + 1));
    if (length < 0 || length > (written_v4 ? 32 : 128)) return std::nullopt;
    bits = written_v4 ? kIpv4MappedBits + length : length;
  }
  IpPrefix prefix = prefix_of(address, bits);
  prefix.is_address = slash == std::string_view::npos;
  return prefix;
}

std::string ip_prefix_text(const IpPrefix& prefix) {
  char buffer[INET6_ADDRSTRLEN];
  if (prefix.is_v4) {
    inet_ntop(AF_INET, prefix.first.data() + 12, buffer, sizeof buffer);
  } else {
    inet_ntop(AF_INET6, prefix.first.data(), buffer, sizeof buffer);
  }
  std::string text = buffer;
  // Appended in two steps: GCC 12 at -O2 warns (-Wrestrict, a known false
  // positive) on "/" + std::to_string(...), which -Werror makes fatal.
  if (!prefix.is_address) {
    text += '/';
    text += std::to_string(prefix.length());
  }
  return text;
}

}  // namespace tessarin
