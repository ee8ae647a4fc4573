#include "directory_builder/routes_writer.h"

#include <string>

#include "base/routes_table.h"
#include "base/sqlite_handles.h"
#include "directory_builder/atomic_writer.h"
#include "directory_builder/record.h"
#include "directory_builder/table_writing.h"

namespace tessarin::directory_builder {
namespace {

// Between two looks at `should_stop`: a stop is still seen within
// milliseconds, and a million rows do not pay a call each.
constexpr size_t kStopStride = 4096;

constexpr std::string_view kSubject = "the routes";

}  // namespace

void write_routes(sqlite3* db, const RouteSet& routes,
                  std::span<const RpkiState> states,
                  const std::function<bool()>& should_stop) {
  exec_writing(db, kSubject, kCreateRoutesTable);
  exec_writing(db, kSubject, kCreateRouteLengthsTable);

  // In key order every row lands at the end of the table's B-tree, so the
  // insert never splits a page in the middle or revisits an old one. The
  // set holds each key once; a repeat would be a fault here, and fails the
  // build rather than passing unseen.
  Statement insert = prepare_writing(
      db, kSubject,
      ("INSERT INTO routes (prefix, origin, peers, first, bits, " +
       std::string(kRpkiColumn) + ") VALUES (?, ?, ?, ?, ?, ?)")
          .c_str());
  sqlite3_stmt* row = insert.get();
  size_t written = 0;
  for (const StoredRoute& route : routes.routes()) {
    if (states.size() > written) {
      const std::string_view state = rpki_state_text(states[written]);
      sqlite3_bind_text(row, 6, state.data(), static_cast<int>(state.size()),
                        SQLITE_STATIC);
    }
    if (++written % kStopStride == 0 && should_stop()) throw Interrupted();
    const std::string_view text = routes.text(route);
    sqlite3_bind_text(row, 1, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(row, 2, route.origin);
    sqlite3_bind_int64(row, 3, route.peers);
    sqlite3_bind_blob(row, 4, route.first.data(),
                      static_cast<int>(route.first.size()), SQLITE_STATIC);
    sqlite3_bind_int(row, 5, route.bits);
    if (sqlite3_step(row) != SQLITE_DONE) {
      fail_writing(db, kSubject, "route " + std::string(text));
    }
    sqlite3_reset(row);
  }

  // Built once the rows are in: one sort instead of a second B-tree
  // growing out of order beside the table.
  exec_writing(db, kSubject, kCreateRoutesByOriginIndex);

  Statement length = prepare_writing(
      db, kSubject, "INSERT INTO route_lengths (bits) VALUES (?)");
  for (int bits : routes.lengths()) {
    sqlite3_bind_int(length.get(), 1, bits);
    if (sqlite3_step(length.get()) != SQLITE_DONE)
      fail_writing(db, kSubject, "route_lengths");
    sqlite3_reset(length.get());
  }
}

}  // namespace tessarin::directory_builder
