/*
 * Builds the CSV lines of the address export by appending to a caller's string. Each record has
 * five fixed fields followed by the columns of a directory row, and the three record kinds must
 * keep the same field count as the header. Tails carry their own leading comma and are already CSV
 * text, so they are appended raw.
 */
#include "lookups/address_records.h"

#include "base/csv.h"
#include "base/text.h"

namespace tessarin {

void append_address_header(std::string& out,
                           const std::vector<std::string>& columns) {
  out += "query,prefix,peers,rpki,exchange";
  for (const std::string& column : columns) {
    out += ',';
    append_csv_field(out, column);
  }
  out += "\r\n";
}

void append_origin_tail(std::string& out, const DirectoryRow& row) {
  for (const DirectoryValue& value : row) {
    out += ',';
    append_csv_value(out, value);
  }
}

void append_route_record(std::string& out, std::string_view term,
                         std::string_view prefix, int64_t peers,
                         std::string_view rpki, std::string_view tail) {
  append_csv_field(out, term);
  out += ',';
  append_csv_field(out, prefix);
  out += ',';
  append_number_text(out, peers);
  out += ',';
  append_csv_field(out, rpki);
  // This comma opens the empty exchange field; the tail's own first comma closes it.
  out += ',';
  out += tail;
  out += "\r\n";
}

void append_lan_record(std::string& out, std::string_view term,
                       std::string_view lan_prefix,
                       std::string_view exchange_name, std::string_view tail) {
  append_csv_field(out, term);
  out += ',';
  append_csv_field(out, lan_prefix);
  // Three commas leave peers and rpki empty and put the name in the fifth field.
  out += ",,,";
  append_csv_field(out, exchange_name);
  out += tail;
  out += "\r\n";
}

std::string empty_tail(size_t columns) { return std::string(columns, ','); }

void append_untouched_record(std::string& out, std::string_view term,
                             size_t columns) {
  append_csv_field(out, term);
  // With two columns this makes six commas in all, hence seven fields, as in the header.
  out += ",,,,";
  out.append(columns, ',');
  out += "\r\n";
}

}  // namespace tessarin
