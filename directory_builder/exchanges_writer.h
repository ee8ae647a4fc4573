// The exchanges' tables in the directory: `exchanges`, `exchange_prefixes`
// and `exchange_ports`, laid out as base/exchanges_table.h gives them for
// the console.
#ifndef TESSARIN_DIRECTORY_BUILDER_EXCHANGES_WRITER_H_
#define TESSARIN_DIRECTORY_BUILDER_EXCHANGES_WRITER_H_

#include <sqlite3.h>

#include <functional>

#include "directory_builder/exchange_set.h"

namespace tessarin::directory_builder {

// Creates the three tables and the index exchange_ports_by_asn in `db`,
// inside the caller's transaction, and fills them from `exchanges`
// (finished) in key order. `should_stop` is asked every few thousand rows.
// Throws OutputError when SQLite refuses, Interrupted on a stop.
void write_exchanges(sqlite3* db, const ExchangeSet& exchanges,
                     const std::function<bool()>& should_stop);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_EXCHANGES_WRITER_H_
