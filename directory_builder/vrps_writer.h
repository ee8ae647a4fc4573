// The VRPs' tables in the directory: `vrps`, one row per distinct prefix,
// ASN and maximum length, and `vrp_lengths`, the lengths that occur in it,
// laid out as base/rpki_table.h gives them for the address search.
#ifndef TESSARIN_DIRECTORY_BUILDER_VRPS_WRITER_H_
#define TESSARIN_DIRECTORY_BUILDER_VRPS_WRITER_H_

#include <sqlite3.h>

#include <functional>

#include "directory_builder/vrp_set.h"

namespace tessarin::directory_builder {

// Creates the tables `vrps` and `vrp_lengths` in `db`, inside the caller's
// transaction, and fills them from `vrps` (finished, so in key order), each
// maximum length written as its family counts it (24 for an IPv4 /24).
// `should_stop` is asked every few thousand rows. Throws OutputError when
// SQLite refuses, Interrupted on a stop.
void write_vrps(sqlite3* db, const VrpSet& vrps,
                const std::function<bool()>& should_stop);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_VRPS_WRITER_H_
