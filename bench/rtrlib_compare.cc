// The route origin validation of a built directory done twice on the same
// data: by tessarin-directory's own structure (the VRPs sorted once, then one
// walk of routes and VRPs in key order, route_validation.h) and by RTRlib's
// prefix table (a trie of VRPs, one lookup per route, as FRR validates).
// Prints the time and heap each takes and how many routes the two judge
// differently (RTRlib tells valid, invalid and not-found only). For
// bench/rpki_build.py; built only when asked for, where librtr-dev is there.
//
// usage: rtrlib-compare DIRECTORY.db
#include <malloc.h>
#include <rtrlib/rtrlib.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ip_prefix.h"
#include "base/rpki_table.h"
#include "base/sqlite_handles.h"
#include "directory_builder/route_set.h"
#include "directory_builder/route_validation.h"
#include "directory_builder/vrp_set.h"

namespace {

using tessarin::Address16;
using tessarin::IpPrefix;
using tessarin::RpkiState;
using namespace tessarin::directory_builder;
using Clock = std::chrono::steady_clock;

struct Row {
  Address16 first;
  int bits;
  int64_t number;  // the VRP's ASN, or the route's origin
  int max_length;  // VRPs only, as the family counts it
  std::string text;
};

std::vector<Row> read_rows(sqlite3* db, const char* sql) {
  std::vector<Row> rows;
  tessarin::Statement select = tessarin::prepare(db, sql);
  if (!select) {
    std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    return rows;
  }
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    Row row{};
    std::memcpy(row.first.data(), sqlite3_column_blob(select.get(), 0), 16);
    row.bits = sqlite3_column_int(select.get(), 1);
    row.number = sqlite3_column_int64(select.get(), 2);
    row.max_length = sqlite3_column_int(select.get(), 3);
    row.text =
        reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 4));
    rows.push_back(std::move(row));
  }
  return rows;
}

uint32_t word(const Address16& address, int at) {
  return (uint32_t{address[at]} << 24) | (uint32_t{address[at + 1]} << 16) |
         (uint32_t{address[at + 2]} << 8) | address[at + 3];
}

// The address in RTRlib's form (host order) and the length as its family
// counts it.
lrtr_ip_addr rtr_address(const IpPrefix& prefix) {
  lrtr_ip_addr address{};
  if (prefix.is_v4) {
    address.ver = LRTR_IPV4;
    address.u.addr4.addr = word(prefix.first, 12);
  } else {
    address.ver = LRTR_IPV6;
    for (int i = 0; i < 4; ++i)
      address.u.addr6.addr[i] = word(prefix.first, 4 * i);
  }
  return address;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes in use from the heap, the large blocks glibc maps apart included.
double heap_mb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rtrlib-compare DIRECTORY.db\n");
    return 2;
  }
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(argv[1], &raw, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  tessarin::Connection db(raw);
  const std::vector<Row> vrp_rows = read_rows(
      db.get(), "SELECT first, bits, asn, max_length, prefix FROM vrps");
  const std::vector<Row> route_rows = read_rows(
      db.get(), "SELECT first, bits, origin, peers, prefix FROM routes");
  std::printf("%zu VRPs, %zu routes\n", vrp_rows.size(), route_rows.size());

  // Both structures get the routes already in key order, as a build has
  // them; only the VRPs' side and the validation are timed.
  RouteSet routes;
  for (const Row& row : route_rows) {
    RouteRecord route;
    route.prefix = tessarin::prefix_of(row.first, row.bits);
    route.text = row.text;
    route.origin = static_cast<uint32_t>(row.number);
    route.peers = static_cast<uint32_t>(row.max_length);
    routes.add(route, 0);
  }
  routes.finish();

  double heap = heap_mb();
  Clock::time_point start = Clock::now();
  VrpSet vrps;
  for (const Row& row : vrp_rows) {
    VrpRecord vrp;
    vrp.prefix = tessarin::prefix_of(row.first, row.bits);
    vrp.text = row.text;
    vrp.asn = static_cast<uint32_t>(row.number);
    vrp.max_bits =
        row.max_length + (vrp.prefix.is_v4 ? tessarin::kIpv4MappedBits : 0);
    vrps.add(vrp);
  }
  vrps.finish();
  const double own_load = seconds_since(start);
  const double own_heap = heap_mb() - heap;
  start = Clock::now();
  const RouteStates own = validate_routes(routes, vrps);
  const double own_validate = seconds_since(start);

  heap = heap_mb();
  start = Clock::now();
  pfx_table table;
  pfx_table_init(&table, nullptr);
  for (const Row& row : vrp_rows) {
    const IpPrefix prefix = tessarin::prefix_of(row.first, row.bits);
    pfx_record record{};
    record.asn = static_cast<uint32_t>(row.number);
    record.prefix = rtr_address(prefix);
    record.min_len = static_cast<uint8_t>(prefix.length());
    record.max_len = static_cast<uint8_t>(row.max_length);
    pfx_table_add(&table, &record);
  }
  const double rtr_load = seconds_since(start);
  const double rtr_heap = heap_mb() - heap;
  start = Clock::now();
  std::vector<pfxv_state> rtr_states;
  rtr_states.reserve(routes.routes().size());
  for (const StoredRoute& route : routes.routes()) {
    IpPrefix prefix = tessarin::prefix_of(route.first, route.bits);
    pfxv_state state = BGP_PFXV_STATE_NOT_FOUND;
    lrtr_ip_addr address = rtr_address(prefix);
    pfx_table_validate(&table, route.origin, &address,
                       static_cast<uint8_t>(prefix.length()), &state);
    rtr_states.push_back(state);
  }
  const double rtr_validate = seconds_since(start);

  size_t differ = 0;
  for (size_t i = 0; i < rtr_states.size(); ++i) {
    const RpkiState mine = own.states[i];
    const pfxv_state theirs = rtr_states[i];
    const bool same =
        (mine == RpkiState::kValid && theirs == BGP_PFXV_STATE_VALID) ||
        (mine == RpkiState::kNotFound && theirs == BGP_PFXV_STATE_NOT_FOUND) ||
        ((mine == RpkiState::kInvalidLength ||
          mine == RpkiState::kInvalidOrigin) &&
         theirs == BGP_PFXV_STATE_INVALID);
    differ += same ? 0 : 1;
  }
  pfx_table_free(&table);

  std::printf("own: load and sort %.3f s, validate %.3f s, heap %.1f MB\n",
              own_load, own_validate, own_heap);
  std::printf("rtrlib: add %.3f s, validate %.3f s, heap %.1f MB\n", rtr_load,
              rtr_validate, rtr_heap);
  std::printf("states that differ: %zu\n", differ);
  return 0;
}
