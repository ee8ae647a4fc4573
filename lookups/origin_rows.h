// The directory rows of route origins: each origin's row of the `asn` table,
// whichever form the directory stores its ASN in.
#ifndef TESSARIN_LOOKUPS_ORIGIN_ROWS_H_
#define TESSARIN_LOOKUPS_ORIGIN_ROWS_H_

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/directory_row.h"
#include "base/sqlite_handles.h"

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

// The rows of origins asked for one at a time, in any order, on one
// connection that must outlive the reader: for a walk over routes whose
// origins are not known in advance.
class OriginRowReader {
 public:
  // Prepares the lookups on `db`. Throws Failure on an engine failure, a
  // missing `asn` table included.
  explicit OriginRowReader(sqlite3* db);

  // True when an index leads with the ASN column: reads are point lookups.
  bool indexed() const { return indexed_; }

  // The names of every column of `asn`, as stored.
  const std::vector<std::string>& columns() const { return columns_; }

  // The row of `origin`, as find_origin_rows gives it. With an index on
  // asn(asn) each call is point lookups; without one, the first call reads
  // where each ASN's row lies, once. Throws Failure as find_origin_rows.
  DirectoryRow read(int64_t origin);

  // The same, but nullopt where the directory has no row for `origin`, so
  // that a lacking row is told apart from a row that reads like the
  // stand-in read() writes.
  std::optional<DirectoryRow> find(int64_t origin);

 private:
  sqlite3* db_;
  bool indexed_;
  std::vector<std::string> columns_;
  Statement by_asn_;  // indexed: SELECT * by asn; otherwise by rowid
  int likely_form_ = 0;
  // Without an index: where each ASN's row lies (its rowid), read on first
  // use; two numbers an ASN, so bounded by the directory whatever is asked.
  // A table without rowids has its rows kept whole instead.
  void read_where_rows_lie();
  std::unordered_map<int64_t, int64_t> row_of_;
  std::unordered_map<int64_t, DirectoryRow> whole_rows_;
  bool rows_located_ = false;
};

// The row find_origin_rows gives an origin that the directory lacks, for a
// table of `columns` columns: "AS<n>", then empty text.
DirectoryRow missing_origin_row(int64_t origin, size_t columns);

// The ASN a stored value names: an integer (or a whole real), or text of
// decimal digits without a leading zero, with an optional "AS" in any
// letter case before them.
std::optional<int64_t> stored_asn_number(const DirectoryValue& value);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ORIGIN_ROWS_H_
