#include "tests/vrp_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

#include "base/ip_prefix.h"
#include "base/rpki_table.h"
#include "base/sqlite_handles.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

IpPrefix read_prefix(const std::string& text) {
  const std::optional<IpPrefix> prefix = parse_ip_prefix(text);
  if (!prefix) throw std::runtime_error("not a prefix: " + text);
  return *prefix;
}

// The plain definition: the VRP's range holds the route's, in one family.
bool covers(const IpPrefix& vrp, const IpPrefix& route) {
  return vrp.is_v4 == route.is_v4 && vrp.bits <= route.bits &&
         vrp.first <= route.first && route.last <= vrp.last;
}

void check(sqlite3* db, int code) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

}  // namespace

void write_vrps(const std::filesystem::path& path,
                const std::vector<VrpLine>& lines) {
  run_sql(path, std::string(kCreateVrpsTable) + ";" +
                    std::string(kCreateVrpLengthsTable) + ";");
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  Connection db(raw);
  check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr));
  Statement vrp =
      prepare(db.get(),
              "INSERT OR IGNORE INTO vrps (prefix, asn, max_length, "
              "ta, first, bits) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  Statement length =
      prepare(db.get(), "INSERT OR IGNORE INTO vrp_lengths (bits) VALUES (?1)");
  std::vector<IpPrefix> prefixes;
  for (const VrpLine& line : lines) {
    const IpPrefix prefix = read_prefix(line.prefix);
    prefixes.push_back(prefix);
    sqlite3_reset(vrp.get());
    sqlite3_bind_text(vrp.get(), 1, line.prefix.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(vrp.get(), 2, line.asn);
    sqlite3_bind_int(vrp.get(), 3, line.max_length);
    sqlite3_bind_text(vrp.get(), 4, line.ta.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(vrp.get(), 5, prefix.first.data(), 16, SQLITE_TRANSIENT);
    sqlite3_bind_int(vrp.get(), 6, prefix.bits);
    check(db.get(), sqlite3_step(vrp.get()));
    sqlite3_reset(length.get());
    sqlite3_bind_int(length.get(), 1, prefix.bits);
    check(db.get(), sqlite3_step(length.get()));
  }

  // Added unless the routes were written with it already.
  sqlite3_exec(db.get(), "ALTER TABLE routes ADD COLUMN rpki TEXT", nullptr,
               nullptr, nullptr);
  Statement routes = prepare(db.get(), "SELECT prefix, origin FROM routes");
  Statement set =
      prepare(db.get(),
              "UPDATE routes SET rpki = ?1 WHERE prefix = ?2 AND origin = ?3");
  std::vector<std::pair<std::string, int64_t>> all;
  while (sqlite3_step(routes.get()) == SQLITE_ROW) {
    all.emplace_back(
        reinterpret_cast<const char*>(sqlite3_column_text(routes.get(), 0)),
        sqlite3_column_int64(routes.get(), 1));
  }
  for (const auto& [text, origin] : all) {
    const IpPrefix route = read_prefix(text);
    std::vector<CoveringVrp> covering;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!covers(prefixes[i], route)) continue;
      covering.push_back({lines[i].asn, prefixes[i].is_v4
                                            ? lines[i].max_length + 96
                                            : lines[i].max_length});
    }
    const std::string_view state =
        rpki_state_text(validate_origin(route.bits, origin, covering));
    sqlite3_reset(set.get());
    sqlite3_bind_text(set.get(), 1, state.data(),
                      static_cast<int>(state.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(set.get(), 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(set.get(), 3, origin);
    check(db.get(), sqlite3_step(set.get()));
  }
  check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
}

}  // namespace tessarin::testing
