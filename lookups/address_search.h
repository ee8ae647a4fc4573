// The address search: every term of one search looked up in the
// directory's routes, and the directory rows of every origin found, on one
// connection.
#ifndef TESSARIN_LOOKUPS_ADDRESS_SEARCH_H_
#define TESSARIN_LOOKUPS_ADDRESS_SEARCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "lookups/address_terms.h"
#include "lookups/data_ages.h"
#include "lookups/exchange_lookup.h"
#include "lookups/origin_rows.h"
#include "lookups/route_lookup.h"

namespace tessarin {

struct TermRoutes {
  const AddressTerm* term;  // into the terms searched
  TermMatch match;
  // In a directory with VRPs: every VRP covering the term itself.
  std::vector<Roa> roas;
  // In a directory with exchanges: the peering LANs it met.
  LanMatch lans;
};

struct AddressSearch {
  // False when the directory has no `routes` table; nothing else is set.
  bool has_routes = true;
  // True when it holds VRPs: the routes' origins then carry their states,
  // and the terms and invalid routes the VRPs that cover them.
  bool has_vrps = false;
  // True when it holds the exchanges' tables: the terms then carry the
  // peering LANs they met.
  bool has_exchanges = false;
  // One per term, in the terms' order.
  std::vector<TermRoutes> terms;
  // True when some term has routes inside it that were counted, not listed.
  bool routes_left_out = false;
  // True when some prefix term holds LANs that were counted, not named.
  bool lans_left_out = false;
  // Every origin of every route listed and every member whose port a term
  // is, once each, ascending.
  std::vector<int64_t> origins;
  // Their directory rows, in the same order, and the table's column names.
  OriginRows origin_rows;
  // The dates of the directory's downloaded sources, for the page to say
  // how old the routes and VRPs are; empty when it records none.
  std::vector<DataAge> ages;
};

// Looks up `terms` in the routes of directory file `db_file` (opened as the
// directory search opens it, closed on every path), listing at most
// `max_listed_routes` routes inside the prefix terms in all, in term order,
// and counting the rest; and, where it has them, in its peering LANs,
// naming at most kMaxNamedLansPerTerm inside one term and kMaxNamedLans in
// all. Throws Failure on an engine failure, a missing
// `asn` table included.
AddressSearch search_addresses(const std::vector<AddressTerm>& terms,
                               size_t max_listed_routes,
                               const std::string& db_file);

// The directory row of `origin` among `search`'s origins (a route's origin
// or a port's member).
const DirectoryRow& origin_row(const AddressSearch& search, int64_t origin);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ADDRESS_SEARCH_H_
