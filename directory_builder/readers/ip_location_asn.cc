#include "directory_builder/readers/ip_location_asn.h"

#include <cstdint>

#include "base/csv.h"
#include "base/text.h"
#include "directory_builder/readers/line_reader.h"
#include "directory_builder/readers/name_text.h"

namespace tessarin::directory_builder {
namespace {

constexpr size_t kAsnField = 2;
constexpr size_t kOrganisationField = 3;

}  // namespace

void read_ip_location_asn(std::FILE* file, const std::string& label,
                          RecordSink& sink) {
  std::vector<std::string> fields;
  Record record;
  std::string organisation;
  for_each_line(file, label, [&](std::string_view line, uint64_t number) {
    if (trim_white_space(line).empty()) return;
    if (!split_csv_line(line, fields)) {
      sink.reject(position(number) + "unterminated or misplaced quote");
      return;
    }
    if (fields.size() <= kAsnField) {
      sink.reject(position(number) + "fewer than 3 fields");
      return;
    }
    const std::string_view asn_text = trim_white_space(fields[kAsnField]);
    const std::optional<uint32_t> asn = parse_asn(asn_text);
    if (!asn) {
      // The published files have no header, but a copy saved from a
      // spreadsheet may; its ASN column holds the column's name.
      if (number == 1 && !asn_text.empty() &&
          (asn_text[0] < '0' || asn_text[0] > '9')) {
        return;
      }
      sink.reject(position(number) + "\"" + std::string(asn_text) +
                  "\" is not an AS number");
      return;
    }
    if (trim_white_space(fields[0]).empty() ||
        trim_white_space(fields[1]).empty()) {
      sink.reject(position(number) + "no range start or end");
      return;
    }
    // An organisation name that holds a comma but was written unquoted
    // spreads over the last fields; it is put back together.
    organisation.clear();
    for (size_t f = kOrganisationField; f < fields.size(); ++f) {
      if (f > kOrganisationField) organisation += ',';
      organisation += fields[f];
    }
    record = Record{};
    record.asn = *asn;
    record.name = clean_name(utf8_from_utf8_or_latin1(organisation));
    sink.accept(record);
  });
}

}  // namespace tessarin::directory_builder
