// CSV text: the form the console's downloads are written in (comma-separated,
// CRLF after every record, minimal quoting, UTF-8 without a byte order mark)
// and the reader of the one-line records the directory builder reads.
#ifndef TESSARIN_BASE_CSV_H_
#define TESSARIN_BASE_CSV_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/directory_row.h"

namespace tessarin {

// Appends `text` as one field: enclosed in double quotes, with each double
// quote doubled, only when it holds a comma, a double quote, CR or LF.
void append_csv_field(std::string& out, std::string_view text);

// Appends a directory value as one field: text as above, numbers as number
// text, NULL as an empty field.
void append_csv_value(std::string& out, const DirectoryValue& value);

// Appends a whole record of text fields, ended by CRLF.
void append_csv_record(std::string& out,
                       std::initializer_list<std::string_view> fields);

// Appends a directory row as one record: every value, in column order.
void append_csv_row(std::string& out, const DirectoryRow& row);

// Splits one CSV line into `fields` (RFC 4180 quoting, "" inside quotes for
// one quote). Returns false when a quoted field is not closed or a closing
// quote is followed by anything but a comma.
bool split_csv_line(std::string_view line, std::vector<std::string>& fields);

}  // namespace tessarin

#endif  // TESSARIN_BASE_CSV_H_
