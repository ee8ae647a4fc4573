#include "directory_builder/vrps_writer.h"

#include <string>

#include "base/rpki_table.h"
#include "base/sqlite_handles.h"
#include "directory_builder/atomic_writer.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

// Between two looks at `should_stop`.
constexpr size_t kStopStride = 4096;

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw OutputError("cannot write the VRPs (" + what +
                    "): " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, std::string_view sql) {
  const std::string text(sql);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(db, text);
  }
}

Statement prepared(sqlite3* db, const char* sql) {
  Statement statement = prepare(db, sql);
  if (!statement) fail(db, sql);
  return statement;
}

}  // namespace

void write_vrps(sqlite3* db, const VrpSet& vrps,
                const std::function<bool()>& should_stop) {
  exec(db, kCreateVrpsTable);
  exec(db, kCreateVrpLengthsTable);

  // In key order, as the routes: every row lands at the end of the B-tree.
  // The set holds each key once; a repeat fails the build.
  Statement insert =
      prepared(db,
               "INSERT INTO vrps (prefix, asn, max_length, ta, first, bits) "
               "VALUES (?, ?, ?, ?, ?, ?)");
  sqlite3_stmt* row = insert.get();
  size_t written = 0;
  for (const StoredVrp& vrp : vrps.vrps()) {
    if (++written % kStopStride == 0 && should_stop()) throw Interrupted();
    const std::string_view text = vrps.text(vrp);
    const std::string_view ta = vrps.ta(vrp);
    sqlite3_bind_text(row, 1, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(row, 2, vrp.asn);
    sqlite3_bind_int(row, 3,
                     vrp.is_v4 ? vrp.max_bits - kIpv4MappedBits : vrp.max_bits);
    sqlite3_bind_text(row, 4, ta.data(), static_cast<int>(ta.size()),
                      SQLITE_STATIC);
    sqlite3_bind_blob(row, 5, vrp.first.data(),
                      static_cast<int>(vrp.first.size()), SQLITE_STATIC);
    sqlite3_bind_int(row, 6, vrp.bits);
    if (sqlite3_step(row) != SQLITE_DONE) fail(db, "VRP " + std::string(text));
    sqlite3_reset(row);
  }

  Statement length = prepared(db, "INSERT INTO vrp_lengths (bits) VALUES (?)");
  for (int bits : vrps.lengths()) {
    sqlite3_bind_int(length.get(), 1, bits);
    if (sqlite3_step(length.get()) != SQLITE_DONE) fail(db, "vrp_lengths");
    sqlite3_reset(length.get());
  }
}

}  // namespace tessarin::directory_builder
