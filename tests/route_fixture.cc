#include "tests/route_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

#include "base/ip_prefix.h"
#include "base/routes_table.h"
#include "base/sqlite_handles.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {

void write_routes(const std::filesystem::path& path,
                  const std::vector<RouteLine>& lines, RouteTableShape shape) {
  std::string schema;
  schema.append(kCreateRoutesTable).append(";");
  if (shape.route_lengths) schema.append(kCreateRouteLengthsTable).append(";");
  if (shape.asn_index) schema += "CREATE INDEX asn_by_asn ON asn(asn);";
  run_sql(path, schema);

  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  Connection db(raw);
  Statement route = prepare(
      db.get(),
      "INSERT OR IGNORE INTO routes (prefix, origin, peers, first, bits) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  Statement length = prepare(
      db.get(), "INSERT OR IGNORE INTO route_lengths (bits) VALUES (?1)");
  if (!route || (shape.route_lengths && !length)) {
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
  for (const RouteLine& line : lines) {
    if (line.peers < kVisiblePeers) continue;
    const std::optional<IpPrefix> prefix = parse_ip_prefix(line.prefix);
    if (!prefix) throw std::runtime_error("not a prefix: " + line.prefix);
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
