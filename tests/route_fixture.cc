/*
 * Builds SQLite directory files for tests from plain lists of routes and VRPs. Both writers first
 * create their tables through run_sql, then open their own connection and fill the tables in one
 * transaction, storing each prefix as written and also as a 16-byte first address with a length.
 * The routes must be written before the VRPs, because write_vrps reads them back to work out their
 * validation states and skips that step when there is no routes table. host_routes supplies bulk
 * input for write_routes.
 */
#include "tests/route_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/ip_prefix.h"
#include "base/routes_table.h"
#include "base/rpki_table.h"
#include "base/sqlite_handles.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {

void write_routes(const std::filesystem::path& path,
                  const std::vector<RouteLine>& lines, RouteTableShape shape) {
  std::string schema;
  schema.append(kCreateRoutesTable).append(";");
  if (shape.route_lengths) schema.append(kCreateRouteLengthsTable).append(";");
  // Needs an asn table in the file already; a caller without one has to switch this index off.
  if (shape.asn_index) schema += "CREATE INDEX asn_by_asn ON asn(asn);";
  if (shape.origin_index) schema.append(kCreateRoutesByOriginIndex).append(";");
  run_sql(path, schema);

  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  Connection db(raw);
  // OR IGNORE keeps the first of two lines that clash on a unique key, instead of failing.
  Statement route = prepare(
      db.get(),
      "INSERT OR IGNORE INTO routes (prefix, origin, peers, first, bits) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  Statement length = prepare(
      db.get(), "INSERT OR IGNORE INTO route_lengths (bits) VALUES (?1)");
  // The second statement cannot be prepared when its table was left out by the shape, so its
  // absence is an error only if the table was asked for.
  if (!route || (shape.route_lengths && !length)) {
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
  for (const RouteLine& line : lines) {
    // Comes before parsing, so a dropped line is not checked for a readable prefix and adds no
    // length.
    if (line.peers < kVisiblePeers) continue;
    const std::optional<IpPrefix> prefix = parse_ip_prefix(line.prefix);
    // Throwing here leaves the inserts uncommitted, though the tables created above remain in the
    // file.
    if (!prefix) throw std::runtime_error("not a prefix: " + line.prefix);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(route.get());
    sqlite3_bind_text(route.get(), 1, line.prefix.data(),
                      static_cast<int>(line.prefix.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(route.get(), 2, line.origin);
    sqlite3_bind_int64(route.get(), 3, line.peers);
    sqlite3_bind_blob(route.get(), 4, prefix->first.data(), 16,
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(route.get(), 5, prefix->bits);
    if (sqlite3_step(route.get()) != SQLITE_DONE) {
      throw std::runtime_error(sqlite3_errmsg(db.get()));
    }
    // One row for each length that occurs, as repeats are ignored.
    if (shape.route_lengths) {
      sqlite3_reset(length.get());
      sqlite3_bind_int(length.get(), 1, prefix->bits);
      sqlite3_step(length.get());
    }
  }
  if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
}

std::vector<RouteLine> host_routes(int count, int64_t first_origin, int origins,
                                   int64_t peers) {
  std::vector<RouteLine> routes;
  routes.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    routes.push_back({first_origin + i % origins,
                      "10." + std::to_string(i / 65536) + "." +
                          std::to_string(i / 256 % 256) + "." +
                          std::to_string(i % 256) + "/32",
                      peers});
  }
  return routes;
}

}  // namespace tessarin::testing

namespace tessarin::testing {
namespace {

// A VRP in the two forms needed later: its prefix to test coverage, and the record that
// validate_origin takes.
struct ParsedVrp {
  IpPrefix prefix;
  CoveringVrp vrp;
};

// Accepts both success codes, since sqlite3_exec reports SQLITE_OK and a finished sqlite3_step
// reports SQLITE_DONE.
void check(sqlite3* db, int code, const char* what) {
  if (code != SQLITE_OK && code != SQLITE_DONE) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// True when `vrp` covers the route of `bits` bits at `first`: the same
// family, no longer, and equal up to its own length.
bool covers(const IpPrefix& vrp, const Address16& first, int bits) {
  const IpPrefix route = prefix_of(first, bits);
  return vrp.is_v4 == route.is_v4 && vrp.bits <= bits &&
         prefix_of(first, vrp.bits).first == vrp.first;
}

}  // namespace

void write_vrps(const std::filesystem::path& path,
                const std::vector<VrpLine>& vrps) {
  std::string schema;
  schema.append(kCreateVrpsTable).append(";");
  schema.append(kCreateVrpLengthsTable).append(";");
  run_sql(path, schema);

  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  Connection db(raw);
  check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr),
        "BEGIN");
  Statement insert = prepare(
      db.get(),
      "INSERT OR IGNORE INTO vrps (prefix, asn, max_length, ta, first, bits) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  Statement length =
      prepare(db.get(), "INSERT OR IGNORE INTO vrp_lengths (bits) VALUES (?1)");
  if (!insert || !length) throw std::runtime_error(sqlite3_errmsg(db.get()));
  std::vector<ParsedVrp> parsed;
  for (const VrpLine& line : vrps) {
    const std::optional<IpPrefix> prefix = parse_ip_prefix(line.prefix);
    if (!prefix) throw std::runtime_error("not a prefix: " + line.prefix);
    // Parsed lengths count from the start of the 16-byte address, so an IPv4 maximum is shifted to
    // match: 24 becomes 120 after the 96 bits of the mapped prefix. The table below keeps the 24
    // as given.
    parsed.push_back(
        {*prefix,
         {line.asn, line.max_length + (prefix->is_v4 ? kIpv4MappedBits : 0)}});
    sqlite3_reset(insert.get());
    sqlite3_bind_text(insert.get(), 1, line.prefix.data(),
                      static_cast<int>(line.prefix.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.get(), 2, line.asn);
    sqlite3_bind_int(insert.get(), 3, line.max_length);
    sqlite3_bind_text(insert.get(), 4, line.ta.data(),
                      static_cast<int>(line.ta.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert.get(), 5, prefix->first.data(), 16,
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 6, prefix->bits);
    check(db.get(), sqlite3_step(insert.get()), "INSERT INTO vrps");
    sqlite3_reset(length.get());
    sqlite3_bind_int(length.get(), 1, prefix->bits);
    check(db.get(), sqlite3_step(length.get()), "INSERT INTO vrp_lengths");
  }

  // Each start's enclosing length, by brute force: the longest prefix of
  // either family that starts below it and holds it.
  Statement enclose =
      prepare(db.get(), "UPDATE vrps SET enclosing_bits = ?1 WHERE first = ?2");
  if (!enclose) throw std::runtime_error(sqlite3_errmsg(db.get()));
  for (const ParsedVrp& inner : parsed) {
    int enclosing = -1;
    for (const ParsedVrp& outer : parsed) {
      if (outer.prefix.first < inner.prefix.first &&
          prefix_of(inner.prefix.first, outer.prefix.bits).first ==
              outer.prefix.first) {
        enclosing = std::max(enclosing, outer.prefix.bits);
      }
    }
    // Nothing encloses this start, so the column keeps the value it got on insert.
    if (enclosing < 0) continue;
    sqlite3_reset(enclose.get());
    sqlite3_bind_int(enclose.get(), 1, enclosing);
    // Matching on the start alone is enough: the result depends only on where a prefix starts, so
    // all VRPs that start there share it.
    sqlite3_bind_blob(enclose.get(), 2, inner.prefix.first.data(), 16,
                      SQLITE_TRANSIENT);
    check(db.get(), sqlite3_step(enclose.get()), "UPDATE vrps");
  }

  Statement routes =
      prepare(db.get(), "SELECT first, bits, origin FROM routes");
  // A file without a routes table fails to prepare the query, which here means there is nothing to
  // validate and is no error.
  if (routes) {
    struct Route {
      Address16 first;
      int bits;
      int64_t origin;
    };
    // The routes are all read before the first update, so the query never runs over rows that are
    // being changed.
    std::vector<Route> all;
    while (sqlite3_step(routes.get()) == SQLITE_ROW) {
      Route route{};
      // Copied at once, as SQLite's pointer is good only until the next step. The column must hold
      // 16 bytes, as write_routes stores them.
      std::memcpy(route.first.data(), sqlite3_column_blob(routes.get(), 0), 16);
      route.bits = sqlite3_column_int(routes.get(), 1);
      route.origin = sqlite3_column_int64(routes.get(), 2);
      all.push_back(route);
    }
    routes.reset();
    Statement update = prepare(
        db.get(),
        "UPDATE routes SET rpki = ?1 WHERE first = ?2 AND bits = ?3 AND "
        "origin = ?4");
    if (!update) throw std::runtime_error(sqlite3_errmsg(db.get()));
    std::vector<CoveringVrp> covering;
    for (const Route& route : all) {
      covering.clear();
      for (const ParsedVrp& vrp : parsed) {
        if (covers(vrp.prefix, route.first, route.bits)) {
          covering.push_back(vrp.vrp);
        }
      }
      // The list may be empty; the route still gets the state that validate_origin returns for no
      // covering VRP.
      const std::string_view state =
          rpki_state_text(validate_origin(route.bits, route.origin, covering));
      sqlite3_reset(update.get());
      // SQLITE_STATIC makes no copy, so the text and the address must stay in place until the step
      // below has run, which they do.
      sqlite3_bind_text(update.get(), 1, state.data(),
                        static_cast<int>(state.size()), SQLITE_STATIC);
      sqlite3_bind_blob(update.get(), 2, route.first.data(), 16, SQLITE_STATIC);
      sqlite3_bind_int(update.get(), 3, route.bits);
      sqlite3_bind_int64(update.get(), 4, route.origin);
      check(db.get(), sqlite3_step(update.get()), "UPDATE routes");
    }
  }
  insert.reset();
  length.reset();
  check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr),
        "COMMIT");
}

}  // namespace tessarin::testing
