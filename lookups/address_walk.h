// The address search one route at a time, for its export: every route of
// every term handed on as it is read, so that an export of any size is
// never held whole.
#ifndef TESSARIN_LOOKUPS_ADDRESS_WALK_H_
#define TESSARIN_LOOKUPS_ADDRESS_WALK_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/directory_row.h"
#include "base/ip_prefix.h"
#include "base/sqlite_handles.h"
#include "lookups/exchange_lookup.h"
#include "lookups/origin_rows.h"
#include "lookups/route_lookup.h"

namespace tessarin {

class AddressWalk {
 public:
  // Opens directory file `db_file` as the directory search opens it and
  // starts one read transaction, held until this object is destroyed, so
  // that every term sees the same directory. Throws Failure on an engine
  // failure, a missing `asn` table included.
  explicit AddressWalk(const std::string& db_file);
  AddressWalk(const AddressWalk&) = delete;
  AddressWalk& operator=(const AddressWalk&) = delete;

  // False when the directory has no `routes` table; nothing else may then
  // be asked.
  bool has_routes() const { return lookup_ != nullptr; }

  // True when the directory holds the exchanges' tables.
  bool has_exchanges() const { return exchanges_ != nullptr; }

  // The names of every column of `asn`, as stored.
  const std::vector<std::string>& columns() const { return rows_->columns(); }

  // Calls `visit` with the route covering `term`, if any, then, for a
  // prefix, with every route inside it in address order (RouteLookup).
  // Returns how many routes it visited. Throws Failure on an engine
  // failure, and what `visit` throws.
  size_t walk(const IpPrefix& term,
              const std::function<void(const AnnouncedRoute&)>& visit);

  // Calls `visit` with the peering LAN holding `term`, if any, once for
  // each port at the term's address on it (for a term of one address) or
  // once with no port; then, for a prefix, with every LAN inside it in
  // address order, with no port. Returns how many calls it made; 0 in a
  // directory without exchanges. Throws Failure on an engine failure, and
  // what `visit` throws.
  size_t walk_lans(
      const IpPrefix& term,
      const std::function<void(const PeeringLan&, const ExchangePort*)>& visit);

  // The directory row of `origin` (OriginRowReader::read).
  DirectoryRow origin_row(int64_t origin) { return rows_->read(origin); }

 private:
  // Declared first, so closed last: the statements of the two below go
  // first, and closing the connection ends the read transaction.
  Connection db_;
  std::unique_ptr<RouteLookup> lookup_;
  std::unique_ptr<ExchangeLookup> exchanges_;
  std::unique_ptr<OriginRowReader> rows_;
};

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ADDRESS_WALK_H_
