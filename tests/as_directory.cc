/*
 * Fills SQLite files with known contents for the tests of the AS pages, either a small directory
 * whose parts can be left out one by one or a large one with more than a thousand customers, peer
 * networks, routes and ports. Both builders create the `asn` table first and pass the other parts
 * to the writers of the fixture headers. The ASNs, names and addresses are repeated in the
 * expected answers of the tests, so a change here has to be made there as well.
 */
#include "tests/as_directory.h"

#include <string>
#include <vector>

#include "tests/fixture_db.h"
#include "tests/links_fixture.h"
#include "tests/peering_lan_fixture.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {
namespace {

// The column the builder adds to `asn`: how many distinct exchanges the
// row's ASN, however it is stored ("AS64500", "as64502", 64501), has a port
// at.
void add_exchanges_column(const std::filesystem::path& path) {
  // ltrim strips any leading a or s from the lowered text, so "AS64500" and the number 64501 both
  // end as plain integers that can match the ports. AS64500 has seven ports at exchanges 3, 4, 5
  // and 7 and gets 4; an AS without ports gets 0, not NULL.
  run_sql(path,
          "ALTER TABLE asn ADD COLUMN exchanges; "
          "UPDATE asn SET exchanges = (SELECT count(DISTINCT exchange) FROM "
          "exchange_ports WHERE exchange_ports.asn = "
          "CAST(ltrim(lower(asn.asn), 'as') AS INTEGER));");
}

}  // namespace

// The columns of `asn` have no declared type, so SQLite keeps 64501 a number, '64503' a text and
// 2.5 a real, and the answers can show each as stored.
void write_as_directory(const std::filesystem::path& path,
                        AsDirectoryShape shape) {
  // 64511 and 64521 have no row; 64512's row reads like the stand-in the
  // address export writes for a missing one, and is still a row.
  run_sql(path, R"sql(
    CREATE TABLE asn (asn, name, type, location);
    INSERT INTO asn VALUES
      ('AS64500', 'Middle "Net"', 'NSP', 'DE'),
      (64501, 'Upper One, Inc.', 'NSP', 'US'),
      ('as64502', 'Upper Two', NULL, 'FR'),
      ('64503', 'Ünter Drei', 'Content', 'AT'),
      (64510, 'Lower Ten', 'Access', 2.5),
      ('AS64512', '', '', ''),
      (64520, 'Side Twenty', 'NSP', 'JP');
  )sql");
  // A pair names the provider first and the customer second, unless the third value marks it as
  // peers; 64500 stands on either side of a peer link. 64530 hangs below both 64510 and 64511 but
  // counts once in the cone of 64500.
  if (shape.links) {
    // Cones: 64501 reaches 64540 and 64541 too (9); 64502 and 64503 reach
    // 64500's cone (7 each); 64510 holds 64530 and 64531 (3), 64511 64530.
    write_links(path, {{64501, 64500, false, "bgp"},
                       {64502, 64500, false, "mlp"},
                       {64503, 64500, false, ""},
                       {64500, 64510},
                       {64500, 64511},
                       {64500, 64512},
                       {64510, 64530},
                       {64510, 64531},
                       {64511, 64530},
                       {64501, 64540},
                       {64540, 64541},
                       {64500, 64521, true, "bgp,mlp"},
                       {64520, 64500, true, "bgp"}});
  }
  if (shape.routes) {
    write_routes(path,
                 {{64500, "192.0.2.0/24", 100},
                  {64500, "10.0.0.0/8", 50},
                  {64500, "2001:db8::/32", 300},
                  {64500, "::/0", 20},
                  {64500, "10.1.0.0/16", 40},
                  {64500, "2001:db8:1::/48", 12},
                  {64510, "198.51.100.0/24", 30},
                  {64510, "10.0.0.0/8", 25}},
                 {true, shape.asn_index, shape.origin_index});
    if (shape.vrps) {
      write_vrps(path, {{64500, "192.0.2.0/24", 24}, {64999, "10.0.0.0/8", 8}});
    }
  } else if (shape.asn_index) {
    // Needed only without routes; with them the same flag is handed to write_routes.
    run_sql(path, "CREATE INDEX asn_by_asn ON asn(asn);");
  }
  // Exchange 9 has a port of 64501 alone and must stay out of the answer for 64500. Ports that
  // give no speed or flags count as 10000, no route server and operational.
  if (shape.exchanges) {
    // Ordered by name in either case, then id: alps-IX, Bay-IX (4), Bay-IX
    // (5), Example-IX; each LAN's addresses as numbers, IPv4 first, where
    // their text would sort otherwise.
    write_exchanges(path,
                    {{3, "Example-IX", "Frankfurt", "DE"},
                     {4, "Bay-IX", "Oakland", "US"},
                     {5, "Bay-IX", "", ""},
                     {7, "alps-IX", "Z\xC3\xBCrich", "CH"},
                     {9, "Other-IX", "Paris", "FR"}},
                    {{"192.0.2.0/26", 30, 3},
                     {"203.0.113.0/26", 40, 4},
                     {"2001:db8:4::/64", 40, 4},
                     {"203.0.113.64/26", 41, 4},
                     {"2001:db8:5::/64", 50, 5},
                     {"198.51.100.0/24", 70, 7},
                     {"192.0.2.64/26", 90, 9}},
                    {{"192.0.2.7", 30, 3, kMiddleAs, 100000, true},
                     {"203.0.113.77", 41, 4, kMiddleAs, 0, false, false},
                     {"2001:db8:4::10", 40, 4, kMiddleAs},
                     {"203.0.113.10", 40, 4, kMiddleAs},
                     {"203.0.113.9", 40, 4, kMiddleAs, 10000, true},
                     {"2001:db8:5::1", 50, 5, kMiddleAs, 2500},
                     {"198.51.100.7", 70, 7, kMiddleAs, 400000, true},
                     {"192.0.2.8", 30, 3, 64501, 1000},
                     {"192.0.2.99", 90, 9, 64501, 1000}});
    // Has to follow write_exchanges, since the update reads `exchange_ports`.
    add_exchanges_column(path);
  }
  if (shape.sources) {
    // Three ways to a date: ris-v4 takes the last value's 16 December, relationships the 20261201
    // in its address, and ripe, having neither, the day it was fetched.
    std::vector<SourceLine> sources = {
        {"ris-v4", "https://ris.example/riswhoisdump.IPv4.gz",
         "2026-12-17T08:00:00Z", "Wed, 16 Dec 2026 23:00:00 GMT"},
        {"relationships",
         "https://caida.example/serial-2/20261201.as-rel2.txt.bz2",
         "2026-12-17T08:01:00Z", ""},
        {"ripe", "https://ripe.example/asn.txt", "2026-12-17T08:02:00Z", ""}};
    if (shape.exchanges) {
      sources.push_back({"peeringdb-netixlan",
                         "https://peeringdb.example/api/netixlan",
                         "2026-12-17T08:03:00Z", ""});
    }
    write_sources(path, sources);
  }
}

void write_large_as_directory(const std::filesystem::path& path) {
  // Left empty, so no neighbour has a row.
  run_sql(path, "CREATE TABLE asn (asn, name, type, location);");
  std::vector<LinkLine> lines = customers_of(kMiddleAs, 70000, 1003);
  for (int i = 0; i < 1001; ++i) lines.push_back({kMiddleAs, 80000 + i, true});
  lines.push_back({64496, kMiddleAs});
  write_links(path, lines);
  write_routes(path, host_routes(1002, kMiddleAs, 1, 50), {true, true, true});
  std::vector<PortLine> ports;
  for (int i = 1; i <= 1002; ++i) {
    ports.push_back(
        {"10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 10,
         1, kMiddleAs});
  }
  ports.push_back({"10.9.0.1", 20, 2, kMiddleAs});
  ports.push_back({"10.9.0.2", 20, 2, kMiddleAs});
  ports.push_back({"10.9.0.3", 30, 3, kMiddleAs});
  // LANs 20 and 30 share one prefix but belong to different exchanges, so a port is tied to its
  // exchange by ids, not by its address.
  write_exchanges(
      path, {{1, "A-IX", "", ""}, {2, "B-IX", "", ""}, {3, "C-IX", "", ""}},
      {{"10.0.0.0/16", 10, 1}, {"10.9.0.0/24", 20, 2}, {"10.9.0.0/24", 30, 3}},
      ports);
}

}  // namespace tessarin::testing
