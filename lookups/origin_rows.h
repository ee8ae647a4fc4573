// The directory rows of route origins: each origin's row of the `asn` table,
// whichever form the directory stores its ASN in.
#ifndef TESSARIN_LOOKUPS_ORIGIN_ROWS_H_
#define TESSARIN_LOOKUPS_ORIGIN_ROWS_H_

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/directory_row.h"

namespace tessarin {

struct OriginRows {
  // The names of every column of `asn`, as stored.
  std::vector<std::string> columns;
  // One row per origin asked for, in the same order: the directory's row,
  // or, for an origin it lacks, "AS<n>" followed by empty text.
  std::vector<DirectoryRow> rows;
};

// The rows of `origins` (any order, no repeats). A stored ASN matches as the
// integer n, the text "n" or "AS" followed by n with "AS" in any letter
// case; when several rows match, one of them is taken. With an index on
// asn(asn) each origin is point lookups of its forms by one reused
// statement, otherwise the table is read once. Throws Failure on an engine
// failure (a missing `asn` table included) and on invalid UTF-8 in a value.
OriginRows find_origin_rows(sqlite3* db, const std::vector<int64_t>& origins);

// The ASN a stored value names: an integer (or a whole real), or text of
// decimal digits without a leading zero, with an optional "AS" in any
// letter case before them.
std::optional<int64_t> stored_asn_number(const DirectoryValue& value);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ORIGIN_ROWS_H_
