// What the directory holds about one AS, read a piece at a time on one
// connection: its row, its link counts, its neighbours of each relation,
// the routes it originates and its ports at Internet exchanges, each handed
// on as it is read, so that the AS
// page can list the first of them and the machine answers every one
// without holding them all.
#ifndef TESSARIN_LOOKUPS_AS_WALK_H_
#define TESSARIN_LOOKUPS_AS_WALK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/directory_row.h"
#include "base/links_table.h"
#include "base/sqlite_handles.h"
#include "lookups/as_profile.h"
#include "lookups/data_ages.h"
#include "lookups/origin_rows.h"

namespace tessarin {

// The three relations in the order the page and the answers give them:
// providers, customers, peer networks (base/links_table.h).
inline constexpr std::string_view kRelationsInOrder[] = {
    kProviderRelation, kCustomerRelation, kPeerNetworkRelation};

class AsWalk {
 public:
  // Opens directory file `db_file` as the directory search opens it, in one
  // read transaction held until this object is destroyed, so that every
  // part of an answer sees the same directory. Throws Failure on an engine
  // failure, a missing `asn` table included.
  explicit AsWalk(const std::string& db_file);
  ~AsWalk();
  AsWalk(const AsWalk&) = delete;
  AsWalk& operator=(const AsWalk&) = delete;

  // The names of every column of `asn`, as stored.
  const std::vector<std::string>& columns() const { return rows_->columns(); }

  bool has_links() const { return has_links_; }    // links and link_counts
  bool has_routes() const { return has_routes_; }  // a routes table
  bool has_vrps() const { return has_vrps_; }      // ... and VRPs
  // The exchange tables (has_exchange_tables).
  bool has_exchanges() const { return has_exchanges_; }

  // The directory row of `asn` in any stored form of its number
  // (OriginRowReader), nullopt when the directory has none. Throws Failure
  // on an engine failure or invalid UTF-8 in a value.
  std::optional<DirectoryRow> row(int64_t asn) { return rows_->find(asn); }

  // The link counts of `asn`: its row of link_counts, or 0, 0, 0 and 1
  // when it has none (or the directory holds no links). Throws Failure on
  // an engine failure.
  LinkCounts counts(uint32_t asn);

  // Calls `visit` with the neighbours of `asn` that are its `relation`
  // (one of kRelationsInOrder), ordered by customer cone, largest first,
  // then by ASN, smallest first: the first `listed` of them, each with its
  // directory row; the rest are only counted. The Neighbour is reused
  // between calls. Returns how many there are, 0 without links. Throws
  // Failure on an engine failure, and what `visit` throws.
  uint64_t walk_neighbours(uint32_t asn, std::string_view relation,
                           uint64_t listed,
                           const std::function<void(const Neighbour&)>& visit);

  // Calls `visit` with the first `listed` routes `asn` originates, IPv4
  // first, then IPv6, each family in address order (first, then length);
  // the rest are only counted. The route is reused between calls. Returns
  // how many there are, 0 without a routes table. With an index leading
  // with routes.origin they are found through it, otherwise by one pass
  // over the table. Throws Failure on an engine failure, and what `visit`
  // throws.
  uint64_t walk_routes(uint32_t asn, uint64_t listed,
                       const std::function<void(const AsRoute&)>& visit);

  // Calls `visit` with the first `listed` ports `asn` has at Internet
  // exchanges (exchange_ports by its `asn`, through exchange_ports_by_asn),
  // each with its exchange: ordered by exchange name (ASCII letters in
  // either case alike, then as stored), exchange id, LAN, then address,
  // IPv4 before IPv6, so that the ports of one exchange come together; the
  // rest are only counted. The port is reused between calls. Returns how
  // many ports there are and at how many exchanges, 0 and 0 without the
  // exchange tables. Throws Failure on an engine failure, and what `visit`
  // throws.
  PortCounts walk_ports(uint32_t asn, uint64_t listed,
                        const std::function<void(const AsPort&)>& visit);

  // The dates of the directory's downloaded sources (read_data_ages).
  std::vector<DataAge> ages();

 private:
  // Declared first, so closed last: every statement below goes first, and
  // closing the connection ends the read transaction.
  Connection db_;
  std::unique_ptr<OriginRowReader> rows_;
  bool has_links_ = false;
  bool has_routes_ = false;
  bool has_vrps_ = false;
  bool has_exchanges_ = false;
  Statement counts_;      // prepared with the links
  Statement neighbours_;  // prepared with the links
  Statement routes_;      // prepared on first use
  Statement ports_;       // prepared on first use
};

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_AS_WALK_H_
