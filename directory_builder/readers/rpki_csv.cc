#include "directory_builder/readers/rpki_csv.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/csv.h"
#include "directory_builder/readers/line_reader.h"
#include "directory_builder/readers/vrp_fields.h"

namespace tessarin::directory_builder {
namespace {

// Where the columns a VRP needs are; the trust anchor's may be missing.
struct Columns {
  size_t asn = 0;
  size_t prefix = 0;
  size_t max_length = 0;
  std::optional<size_t> ta;
  size_t needed = 0;  // fields a line must have
};

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<Columns> header_columns(std::string_view line) {
  std::vector<std::string> names;
  if (!split_csv_line(line, names)) return std::nullopt;
  std::optional<size_t> asn, prefix, max_length, ta;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = lower_ascii(trim_blanks(names[i]));
    std::optional<size_t>* column = name == "asn"            ? &asn
                                    : name == "ip prefix"    ? &prefix
                                    : name == "max length"   ? &max_length
                                    : name == "trust anchor" ? &ta
                                                             : nullptr;
    if (column != nullptr && !*column) *column = i;
  }
  if (!asn || !prefix || !max_length) return std::nullopt;
  Columns columns{*asn, *prefix, *max_length, ta, 0};
  columns.needed = 1 + std::max({*asn, *prefix, *max_length, ta.value_or(0)});
  return columns;
}

}  // namespace

bool looks_like_vrp_csv_header(std::string_view line) {
  return header_columns(line).has_value();
}

void read_rpki_csv(std::FILE* file, const std::string& label, VrpSink& sink) {
  std::optional<Columns> columns;
  std::vector<std::string> fields;
  VrpRecord vrp;
  for_each_line(file, label, [&](std::string_view line, uint64_t number) {
    if (trim_blanks(line).empty()) return;
    if (!columns) {
      columns = header_columns(line);
      if (!columns) {
        throw SourceError(label + " " + position(number) +
                          "not the header of a VRP list (ASN,IP Prefix,Max "
                          "Length,...)");
      }
      return;
    }
    if (!split_csv_line(line, fields)) {
      sink.reject(position(number) + "unterminated or misplaced quote");
      return;
    }
    if (fields.size() < columns->needed) {
      sink.reject(position(number) + "fewer than " +
                  std::to_string(columns->needed) + " fields");
      return;
    }
    if (const char* why =
            vrp_from_fields(trim_blanks(fields[columns->asn]),
                            trim_blanks(fields[columns->prefix]),
                            trim_blanks(fields[columns->max_length]), vrp)) {
      sink.reject(position(number) + why);
      return;
    }
    vrp.ta = columns->ta ? trim_blanks(fields[*columns->ta]) : "";
    sink.accept(vrp);
  });
  if (!columns) throw SourceError(label + " holds no VRP list");
}

}  // namespace tessarin::directory_builder
