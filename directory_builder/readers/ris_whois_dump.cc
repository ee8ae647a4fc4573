#include "directory_builder/readers/ris_whois_dump.h"

#include <optional>

#include "base/ascii.h"
#include "base/ip_prefix.h"
#include "base/routes_table.h"
#include "directory_builder/readers/compressed_text.h"
#include "directory_builder/readers/line_reader.h"

namespace tessarin::directory_builder {
namespace {

// The three tab-separated fields of a route line; false when there are
// more or fewer.
bool split_fields(std::string_view line, std::string_view (&fields)[3]) {
  for (int i = 0; i < 3; ++i) {
    const size_t tab = line.find('\t');
    if ((tab == std::string_view::npos) != (i == 2)) return false;
    fields[i] = line.substr(0, tab);
    if (tab != std::string_view::npos) line.remove_prefix(tab + 1);
  }
  return true;
}

// "{64496,64497}": AS numbers between braces, separated by commas.
bool is_as_set(std::string_view origin) {
  if (origin.size() < 3 || !origin.starts_with('{') || !origin.ends_with('}')) {
    return false;
  }
  origin = origin.substr(1, origin.size() - 2);
  while (true) {
    const size_t comma = origin.find(',');
    const std::string_view member = origin.substr(0, comma);
    if (!is_ascii_digits(member) || !parse_asn(member)) return false;
    if (comma == std::string_view::npos) return true;
    origin.remove_prefix(comma + 1);
  }
}

// The peers count: 1 to 9 digits, so that it fits any integer column.
std::optional<uint32_t> parse_peers(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || !is_ascii_digits(digits)) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

std::optional<IpPrefix> parse_route_prefix(std::string_view text) {
  // A route always has a length; a bare address is not one.
  if (text.find('/') == std::string_view::npos) return std::nullopt;
  std::optional<IpPrefix> prefix = parse_ip_prefix(text);
  if (prefix) prefix->is_address = false;
  return prefix;
}

}  // namespace

bool looks_like_route_line(std::string_view line) {
  std::string_view fields[3];
  if (!split_fields(line, fields)) return false;
  const bool origin = (is_ascii_digits(fields[0]) && !fields[0].empty()) ||
                      is_as_set(fields[0]);
  return origin && parse_route_prefix(fields[1]).has_value() &&
         parse_peers(fields[2]).has_value();
}

void read_ris_whois_dump(std::FILE* file, const std::string& label,
                         RouteSink& sink) {
  RouteRecord route;
  CompressedText text(file, label);
  for_each_text_line(text, [&](std::string_view line, uint64_t number, bool) {
    if (line.empty() || line.starts_with('%')) return;
    std::string_view fields[3];
    if (!split_fields(line, fields)) {
      sink.reject(position(number) + "not three tab-separated fields");
      return;
    }
    const std::optional<IpPrefix> prefix = parse_route_prefix(fields[1]);
    if (!prefix) {
      sink.reject(position(number) + "the prefix is not an IP prefix");
      return;
    }
    const std::optional<uint32_t> peers = parse_peers(fields[2]);
    if (!peers) {
      sink.reject(position(number) + "the peers count is not a number");
      return;
    }
    if (is_as_set(fields[0])) {
      sink.skip(RouteSkip::kAsSet);
      return;
    }
    const std::optional<uint32_t> origin =
        is_ascii_digits(fields[0]) ? parse_asn(fields[0]) : std::nullopt;
    if (!origin) {
      sink.reject(position(number) + "the origin is not an AS number");
      return;
    }
    if (*peers < static_cast<uint32_t>(kVisiblePeers)) {
      sink.skip(RouteSkip::kLowVisibility);
      return;
    }
    route.prefix = *prefix;
    route.text = fields[1];
    route.origin = *origin;
    route.peers = *peers;
    sink.accept(route);
  });
}

}  // namespace tessarin::directory_builder
