#include "lookups/route_lookup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "base/rpki_table.h"
#include "lookups/address_ranges.h"
#include "lookups/directory.h"

namespace tessarin {
namespace {

// Every statement reading routes selects prefix, origin, peers and the
// state first, in that order.
RouteOrigin column_origin(sqlite3_stmt* statement) {
  return {sqlite3_column_int64(statement, 1),
          sqlite3_column_int64(statement, 2), column_string(statement, 3)};
}

// The engine answers from the schema it holds, with no statement to
// prepare and run: SQLITE_ERROR means there is no such table (or column),
// or that it is a view.
bool in_schema(sqlite3* db, const std::string& table, const char* column) {
  const int code =
      sqlite3_table_column_metadata(db, "main", table.c_str(), column, nullptr,
                                    nullptr, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) return true;
  if (code == SQLITE_ERROR) return false;
  fail_directory(db, code, "read the schema");
}

}  // namespace

bool has_table(sqlite3* db, std::string_view name) {
  return in_schema(db, std::string(name), nullptr);
}

bool has_column(sqlite3* db, std::string_view table, std::string_view column) {
  return in_schema(db, std::string(table), std::string(column).c_str());
}

bool has_routes_table(sqlite3* db) { return has_table(db, "routes"); }

bool has_rpki_column(sqlite3* db) {
  return has_column(db, "routes", kRpkiColumn);
}

RouteLookup::RouteLookup(sqlite3* db) : db_(db) {
  if (has_table(db_, "route_lengths")) {
    Statement lengths = prepare_directory_statement(
        db_, "SELECT bits FROM route_lengths ORDER BY bits DESC");
    while (step_directory(db_, lengths.get(), "read routes")) {
      lengths_.push_back(sqlite3_column_int(lengths.get(), 0));
    }
  } else {
    for (int bits = 128; bits >= 0; --bits) lengths_.push_back(bits);
  }
  columns_ = has_rpki_column(db_) ? "prefix, origin, peers, rpki"
                                  : "prefix, origin, peers, NULL";
  at_ = prepare_directory_statement(
      db_, "SELECT " + columns_ +
               " FROM routes WHERE first = ?1 AND bits = ?2 ORDER BY origin");
  before_ = prepare_directory_statement(
      db_,
      "SELECT first FROM routes WHERE first <= ?1 ORDER BY first DESC "
      "LIMIT 1");
}

// Prepared on first use: most searches are of addresses alone, and a
// statement's preparing costs about what a lookup does.
sqlite3_stmt* RouteLookup::inside_statement() {
  if (!inside_) {
    inside_ = prepare_directory_statement(
        db_, "SELECT " + columns_ +
                 ", first, bits FROM routes WHERE first BETWEEN ?1 AND ?2 AND "
                 "bits > ?3 ORDER BY first, bits, origin");
  }
  return inside_.get();
}

sqlite3_stmt* RouteLookup::count_statement() {
  // A route with several origins is several rows of one (first, bits); the
  // key's order brings them together, so counting them once needs no sort.
  if (!count_) {
    count_ = prepare_directory_statement(
        db_,
        "SELECT count(*) FROM (SELECT DISTINCT first, bits FROM routes "
        "WHERE first BETWEEN ?1 AND ?2 AND bits > ?3)");
  }
  return count_.get();
}

TermMatch RouteLookup::match(const IpPrefix& term, size_t max_more_specifics) {
  TermMatch match;
  match.covering = covering_route(term);
  if (term.is_address) return match;
  bool listed_all = true;
  if (max_more_specifics > 0) {
    visit_inside(term, [&](const AnnouncedRoute& route) {
      if (match.more_specifics.size() == max_more_specifics) {
        listed_all = false;
        return false;
      }
      match.more_specifics.push_back(route);
      return true;
    });
  } else {
    listed_all = false;
  }
  if (!listed_all) {
    match.more_specifics_left_out =
        count_inside(term) - match.more_specifics.size();
  }
  return match;
}

// Every route covering the term starts at or below the term's first address
// and reaches past it, so it also holds the greatest route start R at or
// below that address: its length is at most the bits the term's first
// address shares with R. One seek spares the probes of the lengths above
// that, which for an address inside a wide aggregate are most of them.
// Returns -1 when no route starts at or below the term.
int RouteLookup::longest_possible_cover(const IpPrefix& term) {
  sqlite3_stmt* statement = before_.get();
  sqlite3_reset(statement);
  bind_address(db_, statement, 1, term.first);
  int shared = -1;
  if (step_directory(db_, statement, "read routes")) {
    const auto* start =
        static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
    const int size = sqlite3_column_bytes(statement, 0);
    shared = 0;
    for (int i = 0; i < 16 && i < size; ++i) {
      const unsigned char differ = start[i] ^ term.first[i];
      if (differ == 0) {
        shared += 8;
        continue;
      }
      shared += std::countl_zero(differ);
      break;
    }
    if (size != 16) shared = std::min(shared, 8 * size);
  }
  sqlite3_reset(statement);
  return std::min(shared, term.bits);
}

std::optional<AnnouncedRoute> RouteLookup::covering_route(
    const IpPrefix& term) {
  const int shortest = shortest_covering_bits(term.is_v4);
  const int longest = longest_possible_cover(term);
  sqlite3_stmt* statement = at_.get();
  for (int bits : lengths_) {
    if (bits > longest) continue;
    if (bits < shortest) break;
    const Address16 first = prefix_of(term.first, bits).first;
    sqlite3_reset(statement);
    bind_address(db_, statement, 1, first);
    bind_bits(db_, statement, 2, bits);
    if (!step_directory(db_, statement, "read routes")) continue;
    AnnouncedRoute route;
    route.prefix = column_string(statement, 0);
    route.first = first;
    route.bits = bits;
    do {
      route.origins.push_back(column_origin(statement));
    } while (step_directory(db_, statement, "read routes"));
    sqlite3_reset(statement);
    return route;
  }
  sqlite3_reset(statement);
  return std::nullopt;
}

void RouteLookup::visit_inside(
    const IpPrefix& term,
    const std::function<bool(const AnnouncedRoute&)>& visit) {
  sqlite3_stmt* statement = inside_statement();
  ResetStatement reset_on_exit{statement};
  AnnouncedRoute route;
  for (const auto& [low, high] : ranges_inside(term)) {
    sqlite3_reset(statement);
    bind_address(db_, statement, 1, low);
    bind_address(db_, statement, 2, high);
    bind_bits(db_, statement, 3, term.bits);
    // Rows of one route come together, in origin order; a route is whole
    // where (first, bits) changes.
    Address16 current{};
    int current_bits = -1;
    while (step_directory(db_, statement, "read routes")) {
      const void* first = sqlite3_column_blob(statement, 4);
      const int size = sqlite3_column_bytes(statement, 4);
      const int bits = sqlite3_column_int(statement, 5);
      const bool same_route =
          bits == current_bits && size == 16 &&
          std::memcmp(first, current.data(), current.size()) == 0;
      if (!same_route) {
        if (current_bits >= 0 && !visit(route)) return;
        current_bits = bits;
        current.fill(0);
        if (size > 0) {
          std::memcpy(current.data(), first,
                      std::min(static_cast<size_t>(size), current.size()));
        }
        route.prefix = column_string(statement, 0);
        route.first = current;
        route.bits = bits;
        route.origins.clear();
      }
      route.origins.push_back(column_origin(statement));
    }
    if (current_bits >= 0 && !visit(route)) return;
  }
}

size_t RouteLookup::count_inside(const IpPrefix& term) {
  const auto key = std::make_pair(term.first, term.bits);
  if (const auto it = counted_.find(key); it != counted_.end()) {
    return it->second;
  }
  size_t count = 0;
  sqlite3_stmt* statement = count_statement();
  for (const auto& [low, high] : ranges_inside(term)) {
    sqlite3_reset(statement);
    bind_address(db_, statement, 1, low);
    bind_address(db_, statement, 2, high);
    bind_bits(db_, statement, 3, term.bits);
    if (step_directory(db_, statement, "count routes")) {
      count += static_cast<size_t>(sqlite3_column_int64(statement, 0));
    }
    sqlite3_reset(statement);
  }
  counted_.emplace(key, count);
  return count;
}

}  // namespace tessarin
