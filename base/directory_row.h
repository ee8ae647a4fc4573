// One row of the ASN directory as the search returns it, shared by the
// search, the page, the exports and the directory builder's writer.
#ifndef TESSARIN_BASE_DIRECTORY_ROW_H_
#define TESSARIN_BASE_DIRECTORY_ROW_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessarin {

// One stored value: NULL, a 64-bit integer, a double or UTF-8 text.
using DirectoryValue =
    std::variant<std::monostate, int64_t, double, std::string>;
// One table row: every column, in table order.
using DirectoryRow = std::vector<DirectoryValue>;

}  // namespace tessarin

#endif  // TESSARIN_BASE_DIRECTORY_ROW_H_
