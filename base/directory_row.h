// One row of the ASN directory as the search returns it, shared by the
// search, the page, the exports and the directory builder's writer.
#ifndef TESSARIN_BASE_DIRECTORY_ROW_H_
#define TESSARIN_BASE_DIRECTORY_ROW_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessarin {

// One stored value: NULL, a 64-bit integer, a double or UTF-8 text.
using DirectoryValue =
    std::variant<std::monostate, int64_t, double, std::string>;
// One table row: every column, in table order.
using DirectoryRow = std::vector<DirectoryValue>;

// The text in `row`'s column named `column`, of the table's `columns` in
// order; empty for a missing column and for a value that is not text.
inline std::string_view column_text(const std::vector<std::string>& columns,
                                    const DirectoryRow& row,
                                    std::string_view column) {
  const auto at = std::find(columns.begin(), columns.end(), column);
  const auto index = static_cast<size_t>(at - columns.begin());
  if (index >= row.size()) return {};
  const auto* text = std::get_if<std::string>(&row[index]);
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace tessarin

#endif  // TESSARIN_BASE_DIRECTORY_ROW_H_
