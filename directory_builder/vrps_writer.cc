#include "directory_builder/vrps_writer.h"

#include <string>
#include <vector>

#include "base/rpki_table.h"
#include "base/sqlite_handles.h"
#include "directory_builder/atomic_writer.h"
#include "directory_builder/record.h"
#include "directory_builder/table_writing.h"
#include "directory_builder/vrp_nesting.h"

namespace tessarin::directory_builder {
namespace {

// Between two looks at `should_stop`.
constexpr size_t kStopStride = 4096;
constexpr size_t kColumns = 7;
// Rows one INSERT statement stores: 64 rows of 7 values stay far below
// SQLite's limit on parameters.
constexpr size_t kRowsPerInsert = 64;

std::string insert_sql(size_t rows) {
  std::string sql =
      "INSERT INTO vrps (prefix, asn, max_length, ta, first, bits, "
      "enclosing_bits) VALUES ";
  for (size_t i = 0; i < rows; ++i) {
    sql += i == 0 ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
  }
  return sql;
}

constexpr std::string_view kSubject = "the VRPs";

}  // namespace

void write_vrps(sqlite3* db, const VrpSet& vrps,
                const std::function<bool()>& should_stop) {
  exec_writing(db, kSubject, kCreateVrpsTable);
  exec_writing(db, kSubject, kCreateVrpLengthsTable);

  // In key order, as the routes: every row lands at the end of the B-tree.
  // Many rows to a statement: a statement's own start and end cost as much
  // as storing a row. The set holds each key once; a repeat fails the build.
  const std::vector<StoredVrp>& all = vrps.vrps();
  const std::vector<int16_t> enclosing = enclosing_lengths(vrps);
  Statement batch =
      prepare_writing(db, kSubject, insert_sql(kRowsPerInsert).c_str());
  Statement single = prepare_writing(db, kSubject, insert_sql(1).c_str());
  size_t done = 0;
  while (done < all.size()) {
    const bool whole = all.size() - done >= kRowsPerInsert;
    sqlite3_stmt* insert = whole ? batch.get() : single.get();
    const size_t rows = whole ? kRowsPerInsert : 1;
    for (size_t i = 0; i < rows; ++i) {
      const StoredVrp& vrp = all[done + i];
      const std::string_view text = vrps.text(vrp);
      const std::string_view ta = vrps.ta(vrp);
      const int at = static_cast<int>(i * kColumns);
      sqlite3_bind_text(insert, at + 1, text.data(),
                        static_cast<int>(text.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert, at + 2, vrp.asn);
      sqlite3_bind_int(
          insert, at + 3,
          vrp.is_v4 ? vrp.max_bits - kIpv4MappedBits : vrp.max_bits);
      sqlite3_bind_text(insert, at + 4, ta.data(), static_cast<int>(ta.size()),
                        SQLITE_STATIC);
      sqlite3_bind_blob(insert, at + 5, vrp.first.data(),
                        static_cast<int>(vrp.first.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, at + 6, vrp.bits);
      if (const int16_t bits = enclosing[done + i]; bits != kNotEnclosed) {
        sqlite3_bind_int(insert, at + 7, bits);
      } else {
        sqlite3_bind_null(insert, at + 7);
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      fail_writing(db, kSubject, "VRP " + std::string(vrps.text(all[done])));
    }
    sqlite3_reset(insert);
    const size_t before = done;
    done += rows;
    if (before / kStopStride != done / kStopStride && should_stop()) {
      throw Interrupted();
    }
  }

  Statement length = prepare_writing(
      db, kSubject, "INSERT INTO vrp_lengths (bits) VALUES (?)");
  for (int bits : vrps.lengths()) {
    sqlite3_bind_int(length.get(), 1, bits);
    if (sqlite3_step(length.get()) != SQLITE_DONE)
      fail_writing(db, kSubject, "vrp_lengths");
    sqlite3_reset(length.get());
  }
}

}  // namespace tessarin::directory_builder
