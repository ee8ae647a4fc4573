#include "directory_builder/readers/ripe_as_names.h"

#include <cstdint>
#include <string_view>

#include "base/ascii.h"
#include "base/text.h"
#include "directory_builder/readers/line_reader.h"
#include "directory_builder/readers/name_text.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The registry writes the numbers it has not given out with a placeholder
// between hyphens instead of a handle: "-Reserved AS-", "-Private Use AS-",
// "--No Registry Entry--". No registered handle starts and ends that way.
bool is_placeholder(std::string_view name) {
  return name.size() >= 2 && name.front() == '-' && name.back() == '-';
}

// Parses one line that holds something; returns false with `reason` set when
// it is malformed.
bool parse_line(std::string_view text, Record& record, std::string& reason) {
  const size_t digits = leading_asn_digits(text);
  if (digits == 0 || (digits < text.size() && !is_blank(text[digits]))) {
    reason = "does not start with an AS number";
    return false;
  }
  const std::optional<uint32_t> asn = parse_asn(text.substr(0, digits));
  if (!asn) {
    reason =
        "AS number " + std::string(text.substr(0, digits)) + " is out of range";
    return false;
  }
  record = Record{};
  record.asn = *asn;
  const std::string_view rest = trim_white_space(text.substr(digits));

  // The country is whatever follows the last comma; names keep theirs
  // ("Cloudflare, Inc.").
  const size_t comma = rest.rfind(',');
  const std::string_view name = trim_white_space(
      rest.substr(0, comma == std::string_view::npos ? rest.size() : comma));
  if (is_placeholder(name)) {
    record.unallocated = true;
    return true;
  }
  if (comma == std::string_view::npos) {
    reason = "no \", CC\" country at the end";
    return false;
  }
  const std::string_view country = trim_white_space(rest.substr(comma + 1));
  if (country.size() != 2 || !is_ascii_letter(country[0]) ||
      !is_ascii_letter(country[1])) {
    reason =
        "ends in \"" + std::string(country) + "\", not a two-letter country";
    return false;
  }
  // A few entries have no handle and start with the separator itself
  // ("- Description"); the stored name then starts with the description.
  std::string_view shown = name;
  if (shown.starts_with('-')) shown = trim_white_space(shown.substr(1));
  record.name = clean_name(shown.empty() ? name : shown);
  if (record.name.empty()) {
    reason = "no name";
    return false;
  }
  // "ZZ" is the registry's "unknown"; the directory leaves that empty.
  record.location = {to_upper_ascii(country[0]), to_upper_ascii(country[1])};
  if (record.location == "ZZ") record.location.clear();
  return true;
}

}  // namespace

void read_ripe_as_names(std::FILE* file, const std::string& label,
                        RecordSink& sink) {
  Record record;
  std::string reason;
  for_each_line(file, label, [&](std::string_view bytes, uint64_t number) {
    // The list is mostly UTF-8, but older entries arrive in Latin-1; each
    // line is judged on its own.
    const std::string line = utf8_from_utf8_or_latin1(bytes);
    const std::string_view text = trim_white_space(line);
    if (text.empty() || text.starts_with('#')) return;
    if (parse_line(text, record, reason)) {
      sink.accept(record);
    } else {
      sink.reject(position(number) + reason);
    }
  });
}

}  // namespace tessarin::directory_builder
