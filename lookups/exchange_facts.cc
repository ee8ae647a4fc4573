/*
 * Requires all three exchange tables, and stops asking at the first one lacking.
 */
#include "lookups/exchange_facts.h"

#include "lookups/route_lookup.h"

namespace tessarin {

bool has_exchange_tables(sqlite3* db) {
  return has_table(db, "exchanges") && has_table(db, "exchange_prefixes") &&
         has_table(db, "exchange_ports");
}

}  // namespace tessarin
