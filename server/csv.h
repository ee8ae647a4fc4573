// The CSV text form of the downloads: comma-separated, CRLF after every
// record, minimal quoting, UTF-8 without a byte order mark.
#ifndef TESSARIN_SERVER_CSV_H_
#define TESSARIN_SERVER_CSV_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "lookups/directory.h"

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

}  // namespace tessarin

#endif  // TESSARIN_SERVER_CSV_H_
