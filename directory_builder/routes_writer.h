// The routing snapshot's tables in the directory: `routes`, one row per
// route and origin, with its index by origin, and `route_lengths`, the
// lengths that occur in it, laid out as base/routes_table.h gives them for
// the address search and the AS page.
#ifndef TESSARIN_DIRECTORY_BUILDER_ROUTES_WRITER_H_
#define TESSARIN_DIRECTORY_BUILDER_ROUTES_WRITER_H_

#include <sqlite3.h>

#include <functional>
#include <span>

#include "base/rpki_table.h"
#include "directory_builder/route_set.h"

namespace tessarin::directory_builder {

// Creates the tables `routes` and `route_lengths` in `db`, inside the
// caller's transaction, and fills them from `routes` (finished, so in key
// order), each route's `rpki` from `states` (one per route, in order) or
// NULL when `states` is empty. `should_stop` is asked every few thousand
// rows. Throws OutputError when SQLite refuses, Interrupted on a stop.
void write_routes(sqlite3* db, const RouteSet& routes,
                  std::span<const RpkiState> states,
                  const std::function<bool()>& should_stop);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_ROUTES_WRITER_H_
