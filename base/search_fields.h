// The fields a directory search can look in: the form's values, the
// statements that search them and the order of the page's selector, given
// once for the search, the page and the exports.
#ifndef TESSARIN_BASE_SEARCH_FIELDS_H_
#define TESSARIN_BASE_SEARCH_FIELDS_H_

#include <array>
#include <string_view>

namespace tessarin {

struct SearchField {
  // The form value and the selector's label, compared exactly.
  std::string_view name;
  // The statement that searches the field; the term only ever travels as
  // its bound parameter, so no user text reaches the SQL. Empty for the
  // address search, which looks in the directory's routes instead.
  std::string_view statement;
};

// The field whose term lists IP addresses and prefixes.
inline constexpr std::string_view kAddressSearchField = "IP";

// In the selector's order; the first is the default.
inline constexpr std::array<SearchField, 5> kSearchFields = {{
    {"ASN", "SELECT * FROM asn WHERE asn LIKE ?"},
    {"Name", "SELECT * FROM asn WHERE name LIKE ?"},
    {"Type", "SELECT * FROM asn WHERE type LIKE ?"},
    {"Location", "SELECT * FROM asn WHERE location LIKE ?"},
    {kAddressSearchField, ""},
}};

// The field named exactly `name` (letter case counts), or null for any
// other text, the empty one included.
constexpr const SearchField* find_search_field(std::string_view name) {
  for (const SearchField& field : kSearchFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

}  // namespace tessarin

#endif  // TESSARIN_BASE_SEARCH_FIELDS_H_
