#include "tests/as_directory.h"

#include "tests/fixture_db.h"
#include "tests/links_fixture.h"
#include "tests/route_fixture.h"

namespace tessarin::testing {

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
    run_sql(path, "CREATE INDEX asn_by_asn ON asn(asn);");
  }
  if (shape.sources) {
    write_sources(
        path,
        {{"ris-v4", "https://ris.example/riswhoisdump.IPv4.gz",
          "2026-12-17T08:00:00Z", "Wed, 16 Dec 2026 23:00:00 GMT"},
         {"relationships",
          "https://caida.example/serial-2/20261201.as-rel2.txt.bz2",
          "2026-12-17T08:01:00Z", ""},
         {"ripe", "https://ripe.example/asn.txt", "2026-12-17T08:02:00Z", ""}});
  }
}

}  // namespace tessarin::testing
