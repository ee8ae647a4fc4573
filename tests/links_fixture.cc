/*
 * Writes the link and source tables that tests read, from short lists of lines. write_links()
 * stores each link once from either side, tallies the counts and the customer lists as it goes,
 * and then computes each AS's cone from the finished lists. All its inserts share one transaction.
 * A failed statement there ends in an exception carrying SQLite's message.
 */
#include "tests/links_fixture.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "base/links_table.h"
#include "base/sqlite_handles.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

// The tallies for one AS. They start at zero, so an AS first met through one kind of link has 0
// for the others.
struct Counts {
  int64_t providers = 0;
  int64_t customers = 0;
  int64_t peer_networks = 0;
};

// `expected` varies with the call: a finished insert steps to SQLITE_DONE, while sqlite3_exec()
// returns SQLITE_OK.
void check(sqlite3* db, int code, int expected) {
  if (code != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

// The ASes reachable from `from` down provider-to-customer links, itself
// included: the plain walk, with a set, whatever cycles the links hold.
int64_t cone_of(int64_t from,
                const std::map<int64_t, std::vector<int64_t>>& customers) {
  std::set<int64_t> seen = {from};
  std::vector<int64_t> pending = {from};
  while (!pending.empty()) {
    const int64_t at = pending.back();
    pending.pop_back();
    const auto it = customers.find(at);
    // An AS without customers has no entry in the map; it still counts itself, so its cone is 1.
    if (it == customers.end()) continue;
    for (int64_t next : it->second) {
      // Only an AS not seen before is queued, which ends the walk on cycles and counts shared
      // customers once. With links 1-2, 1-3, 2-4 and 3-4, the cone of 1 is 4.
      if (seen.insert(next).second) pending.push_back(next);
    }
  }
  return static_cast<int64_t>(seen.size());
}

}  // namespace

// For example, customers_of(10, 100, 3) gives the links 10-100, 10-101 and 10-102. A count of zero
// gives an empty list.
std::vector<LinkLine> customers_of(int64_t provider, int64_t first_customer,
                                   int count) {
  std::vector<LinkLine> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back({provider, first_customer + i});
  }
  return lines;
}

void write_links(const std::filesystem::path& path,
                 const std::vector<LinkLine>& lines) {
  run_sql(path, std::string(kCreateLinksTable) + ";" +
                    std::string(kCreateLinkCountsTable) + ";");
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  // Declared before the statements, so it is destroyed after them; SQLite wants statements
  // finalized before their connection closes.
  Connection db(raw);
  Statement link =
      prepare(db.get(), "INSERT INTO links VALUES (?1, ?2, ?3, ?4)");
  Statement count =
      prepare(db.get(), "INSERT INTO link_counts VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!link || !count) throw std::runtime_error(sqlite3_errmsg(db.get()));
  // One transaction spares a commit for every row, and an exception before COMMIT leaves the
  // inserts uncommitted.
  check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr),
        SQLITE_OK);
  std::map<int64_t, Counts> counts;
  std::map<int64_t, std::vector<int64_t>> customers;
  auto insert = [&](int64_t asn, int64_t neighbour, std::string_view relation,
                    const std::string& source) {
    // A statement that has been stepped must be reset before SQLite accepts new bindings; on the
    // first use this does nothing.
    sqlite3_reset(link.get());
    sqlite3_bind_int64(link.get(), 1, asn);
    sqlite3_bind_int64(link.get(), 2, neighbour);
    sqlite3_bind_text(link.get(), 3, relation.data(),
                      static_cast<int>(relation.size()), SQLITE_TRANSIENT);
    if (source.empty()) {
      // Bindings survive a reset, so NULL has to be bound explicitly, or the previous row's source
      // would be stored again.
      sqlite3_bind_null(link.get(), 4);
    } else {
      sqlite3_bind_text(link.get(), 4, source.data(),
                        static_cast<int>(source.size()), SQLITE_TRANSIENT);
    }
    check(db.get(), sqlite3_step(link.get()), SQLITE_DONE);
  };
  for (const LinkLine& line : lines) {
    if (line.peering) {
      insert(line.first, line.second, kPeerNetworkRelation, line.source);
      insert(line.second, line.first, kPeerNetworkRelation, line.source);
      ++counts[line.first].peer_networks;
      ++counts[line.second].peer_networks;
    } else {
      // The relation says what the neighbour is to the AS in the first column. A line {10, 20}
      // stores 20 as a customer of 10, and 10 as a provider of 20.
      insert(line.first, line.second, kCustomerRelation, line.source);
      insert(line.second, line.first, kProviderRelation, line.source);
      ++counts[line.first].customers;
      ++counts[line.second].providers;
      // Only provider-to-customer links are recorded here, so peerings never widen a cone.
      customers[line.first].push_back(line.second);
    }
  }
  // Has to wait until every line is read, since a later line can add customers further down a
  // cone.
  for (const auto& [asn, numbers] : counts) {
    sqlite3_reset(count.get());
    sqlite3_bind_int64(count.get(), 1, asn);
    sqlite3_bind_int64(count.get(), 2, numbers.providers);
    sqlite3_bind_int64(count.get(), 3, numbers.customers);
    sqlite3_bind_int64(count.get(), 4, numbers.peer_networks);
    sqlite3_bind_int64(count.get(), 5, cone_of(asn, customers));
    check(db.get(), sqlite3_step(count.get()), SQLITE_DONE);
  }
  check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr),
        SQLITE_OK);
}

void write_sources(const std::filesystem::path& path,
                   const std::vector<SourceLine>& sources) {
  run_sql(path,
          "CREATE TABLE directory_sources (name TEXT NOT NULL, url TEXT NOT "
          "NULL, fetched_at TEXT NOT NULL, etag TEXT NOT NULL, last_modified "
          "TEXT NOT NULL, bytes INTEGER NOT NULL, rows INTEGER NOT NULL, "
          "licence TEXT NOT NULL);");
  for (const SourceLine& source : sources) {
    // The texts here are the test's own: no quote to escape.
    run_sql(path, "INSERT INTO directory_sources VALUES ('" + source.name +
                      "', '" + source.url + "', '" + source.fetched_at +
                      "', '', '" + source.last_modified + "', 0, 0, '');");
  }
}

}  // namespace tessarin::testing
