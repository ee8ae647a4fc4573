// Builds with PeeringDB's exchange objects by the real tessarin-directory,
// read back with SQLite: the exchanges, their LAN prefixes and ports and the
// asn table's count, the same from the four listings in any order and from a
// whole dump; malformed and orphan objects, and ports outside their LAN,
// counted and left out; a build without them left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "directory_builder/readers/sources.h"
#include "tests/console_process.h"
#include "tests/directory_builder_support.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;
using directory_builder::detect_format;
using directory_builder::SourceFormat;

constexpr char kNames[] =
    "13335 CLOUDFLARENET - Cloudflare, Inc., US\n"
    "64496 EXAMPLE-NET - Example Net, DE\n"
    "65550 EXAMPLE-B - Example B, DE\n"
    "65551 EXAMPLE-C - Example C, NL\n";

// The listings' "data" lists. One of each kind of fault: an exchange
// without an id; a LAN of a missing exchange; a prefix that does not parse,
// one of a missing LAN and one of the LAN that goes; ports of a missing LAN,
// of another exchange's LAN, outside their LAN's prefix, without an ASN,
// and one with a bad IPv4 and a good IPv6 address, whose own ASN (65550) is
// not its network's (net 5, AS64496): the port's ASN is the one it counts
// for.
constexpr char kIx[] =
    R"([{"id": 1, "org_id": 10, "name": "Example-IX", "city": "Frankfurt",)"
    R"( "country": "DE", "media": "Ethernet", "proto_unicast": true},)"
    R"( {"id": 2, "name": "Second IX", "city": "Amsterdam", "country": "NL"},)"
    R"( {"name": "No id", "city": "Paris", "country": "FR"}])";
constexpr char kIxLan[] =
    R"([{"id": 11, "ix_id": 1, "name": "", "rs_asn": 0}, {"id": 12, "ix_id": 1},)"
    R"( {"id": 21, "ix_id": 2}, {"id": 99, "ix_id": 9}])";
constexpr char kIxPfx[] =
    R"([{"id": 101, "ixlan_id": 11, "protocol": "IPv4", "prefix": "192.0.2.0/24"},)"
    R"( {"id": 102, "ixlan_id": 11, "protocol": "IPv6", "prefix": "2001:db8:11::/64"},)"
    R"( {"id": 103, "ixlan_id": 21, "protocol": "IPv4", "prefix": "198.51.100.0/25"},)"
    R"( {"id": 104, "ixlan_id": 12, "protocol": "IPv4", "prefix": "203.0.113.0/26"},)"
    R"( {"id": 105, "ixlan_id": 21, "protocol": "IPv4", "prefix": "198.51.100.999/25"},)"
    R"( {"id": 106, "ixlan_id": 77, "protocol": "IPv4", "prefix": "203.0.113.128/26"},)"
    R"( {"id": 107, "ixlan_id": 99, "protocol": "IPv4", "prefix": "203.0.113.192/26"}])";
constexpr char kNetIxLan[] =
    R"([{"id": 1001, "net_id": 5, "ix_id": 1, "ixlan_id": 11, "asn": 64496,)"
    R"( "ipaddr4": "192.0.2.10", "ipaddr6": "2001:db8:11::10", "speed": 100000,)"
    R"( "is_rs_peer": true, "operational": true},)"
    R"( {"ix_id": 1, "ixlan_id": 12, "asn": 64496, "ipaddr4": "203.0.113.5",)"
    R"( "ipaddr6": null, "speed": 10000, "is_rs_peer": false, "operational": false},)"
    R"( {"ix_id": 2, "ixlan_id": 21, "asn": 64496, "ipaddr4": "198.51.100.7",)"
    R"( "ipaddr6": null, "speed": 1000, "is_rs_peer": false, "operational": true},)"
    R"( {"net_id": 5, "ix_id": 1, "ixlan_id": 11, "asn": 65550,)"
    R"( "ipaddr4": "192.0.2.300",)"
    R"( "ipaddr6": "2001:db8:11::20", "speed": 400000, "is_rs_peer": true,)"
    R"( "operational": true},)"
    R"( {"ix_id": 2, "ixlan_id": 21, "asn": 65551, "ipaddr4": "198.51.100.200",)"
    R"( "ipaddr6": null, "speed": 1000, "is_rs_peer": false, "operational": true},)"
    R"( {"ix_id": 1, "ixlan_id": 77, "asn": 65551, "ipaddr4": "192.0.2.50",)"
    R"( "ipaddr6": "", "speed": 1000, "is_rs_peer": false, "operational": true},)"
    R"( {"ix_id": 2, "ixlan_id": 11, "asn": 65551, "ipaddr4": "192.0.2.60",)"
    R"( "ipaddr6": null, "speed": 1000, "is_rs_peer": false, "operational": true},)"
    R"( {"ix_id": 1, "ixlan_id": 11, "ipaddr4": "192.0.2.70", "ipaddr6": null}])";
constexpr char kNet[] =
    R"([{"id": 5, "asn": 64496, "name": "Example Net", "info_type": "NSP"}])";

std::string answer(const char* data) {
  return std::string(R"({"data": )") + data + R"(, "meta": {}})";
}

fs::path write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Builds `dir`/asn.db from the names and the listings named by `files`
// ("ix", "ixlan", "ixpfx", "netixlan", in the order given) or, for "dump",
// one dump holding all four and the networks.
ToolRun build(const fs::path& dir, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"--out", "asn.db",
                                   write(dir / "names.txt", kNames).string()};
  for (const std::string& file : files) {
    std::string bytes;
    if (file == "ix") bytes = answer(kIx);
    if (file == "ixlan") bytes = answer(kIxLan);
    if (file == "ixpfx") bytes = answer(kIxPfx);
    if (file == "netixlan") bytes = answer(kNetIxLan);
    if (file == "dump") {
      bytes = "{\"net\": " + answer(kNet) + ",\n \"ix\": " + answer(kIx) +
              ",\n \"org\": {\"data\": [{\"id\": 10, \"name\": \"Org\"}]}" +
              ",\n \"netixlan\": " + answer(kNetIxLan) +
              ",\n \"ixlan\": " + answer(kIxLan) +
              ",\n \"ixpfx\": " + answer(kIxPfx) + "}";
    }
    args.push_back(write(dir / (file + ".json"), bytes).string());
  }
  return run_directory_tool(dir, args);
}

const std::vector<std::string> kExchanges = {"1|Example-IX|Frankfurt|DE",
                                             "2|Second IX|Amsterdam|NL"};
// In key order: IPv4 (inside ::ffff:0:0/96) before IPv6.
const std::vector<std::string> kPrefixes = {
    "192.0.2.0/24|00000000000000000000FFFFC0000200|120|1|11",
    "198.51.100.0/25|00000000000000000000FFFFC6336400|121|2|21",
    "203.0.113.0/26|00000000000000000000FFFFCB007100|122|1|12",
    "2001:db8:11::/64|20010DB8001100000000000000000000|64|1|11"};
const std::vector<std::string> kPorts = {
    "192.0.2.10|00000000000000000000FFFFC000020A|1|11|64496|100000|1|1",
    "198.51.100.7|00000000000000000000FFFFC6336407|2|21|64496|1000|0|1",
    "203.0.113.5|00000000000000000000FFFFCB007105|1|12|64496|10000|0|0",
    "2001:db8:11::10|20010DB8001100000000000000000010|1|11|64496|100000|1|1",
    "2001:db8:11::20|20010DB8001100000000000000000020|1|11|65550|400000|1|1"};

TEST(DirectoryBuilderExchanges, ListingsInAnyOrderAndTheDumpGiveTheSameRows) {
  const std::vector<std::vector<std::string>> cases = {
      {"ix", "ixlan", "ixpfx", "netixlan"},
      {"netixlan", "ixpfx", "ixlan", "ix"},
      {"dump"},
  };
  for (const auto& files : cases) {
    SCOPED_TRACE(::testing::PrintToString(files));
    TempDir dir;
    const ToolRun run = build(dir.path(), files);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path db = dir.path() / "asn.db";
    EXPECT_EQ(query_rows(db, "SELECT * FROM exchanges"), kExchanges);
    EXPECT_EQ(query_rows(db,
                         "SELECT prefix, hex(first), bits, exchange, lan "
                         "FROM exchange_prefixes"),
              kPrefixes);
    EXPECT_EQ(
        query_rows(db,
                   "SELECT address, hex(first), exchange, lan, asn, "
                   "speed, route_server, operational FROM exchange_ports"),
        kPorts);
    // 64496 has ports at two LANs of exchange 1 and one of exchange 2.
    EXPECT_EQ(query_rows(db, "SELECT asn, exchanges FROM asn"),
              (std::vector<std::string>{"AS13335|0", "AS64496|2", "AS65550|1",
                                        "AS65551|0"}));
    EXPECT_EQ(query_rows(db,
                         "SELECT name FROM pragma_table_info('asn') "
                         "ORDER BY cid DESC LIMIT 1"),
              std::vector<std::string>{"exchanges"});
    EXPECT_EQ(query_rows(db,
                         "SELECT count(*) FROM sqlite_master WHERE name = "
                         "'exchange_ports_by_asn'"),
              std::vector<std::string>{"1"});
    EXPECT_NE(run.out.find(", 2 exchanges, 4 LAN prefixes, 5 port addresses "
                           "(4 malformed, 5 naming a missing exchange or LAN, "
                           "1 outside their LAN's prefixes skipped, 0 "
                           "repeated, the first kept)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("netixlan 4: \"ipaddr4\" \"192.0.2.300\" is not an "
                           "IPv4 address"),
              std::string::npos)
        << run.out;
    if (files[0] != "dump") {
      // Addresses one by one; the rows filled, those of ASNs with ports.
      EXPECT_NE(run.out.find("netixlan.json [peeringdb-exchanges]: 10 "
                             "exchange objects, filled 2 rows, 2 rejected."),
                std::string::npos)
          << run.out;
    }
    if (files[0] == "dump") {
      // The dump's networks fill the rows as the net listing does.
      EXPECT_EQ(
          query_rows(db, "SELECT name, type FROM asn WHERE asn = 'AS64496'"),
          std::vector<std::string>{"Example Net|NSP"});
      EXPECT_NE(run.out.find("dump.json [peeringdb-dump]: 1 record"),
                std::string::npos)
          << run.out;
    }
  }
}

TEST(DirectoryBuilderExchanges, AnyListingMayBeMissing) {
  struct Case {
    std::vector<std::string> files;
    size_t exchanges, prefixes, ports;
    std::string counts;  // of asn.exchanges, by ASN
    std::string summary;
  } cases[] = {
      // LANs without ports.
      {{"ix", "ixlan", "ixpfx"},
       2,
       4,
       0,
       "0,0,0,0",
       ", 2 exchanges, 4 LAN prefixes, 0 port addresses (2 malformed, 3 "
       "naming"},
      // Without prefixes no port address lies inside its LAN.
      {{"ix", "ixlan", "netixlan"},
       2,
       0,
       0,
       "0,0,0,0",
       "0 port addresses (3 malformed, 3 naming a missing exchange or LAN, 6 "
       "outside"},
      // Without the exchanges every LAN is an orphan, and all below it.
      {{"ixlan", "ixpfx", "netixlan"},
       0,
       0,
       0,
       "0,0,0,0",
       "0 port addresses (3 malformed, 18 naming a missing exchange or LAN, 0 "
       "outside"},
      {{"ix"}, 2, 0, 0, "0,0,0,0", ", 2 exchanges, 0 LAN prefixes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.files));
    TempDir dir;
    const ToolRun run = build(dir.path(), c.files);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path db = dir.path() / "asn.db";
    EXPECT_EQ(query_rows(db, "SELECT * FROM exchanges").size(), c.exchanges);
    EXPECT_EQ(query_rows(db, "SELECT * FROM exchange_prefixes").size(),
              c.prefixes);
    EXPECT_EQ(query_rows(db, "SELECT * FROM exchange_ports").size(), c.ports);
    EXPECT_EQ(query_rows(db, "SELECT group_concat(exchanges) FROM asn"),
              std::vector<std::string>{c.counts});
    EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
  }
}

TEST(DirectoryBuilderExchanges, WithoutExchangeDataNothingChanges) {
  TempDir dir;
  const ToolRun run = build(dir.path(), {});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path db = dir.path() / "asn.db";
  EXPECT_EQ(query_rows(db,
                       "SELECT name FROM sqlite_master WHERE name LIKE "
                       "'exchange%'"),
            std::vector<std::string>{});
  EXPECT_EQ(query_rows(db,
                       "SELECT count(*) FROM pragma_table_info('asn') WHERE "
                       "name = 'exchanges'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(run.out.find("exchange"), std::string::npos) << run.out;
}

TEST(DirectoryBuilderExchanges, ListingsAreRecognisedByTheirFirstRecord) {
  const std::optional<SourceFormat> exchanges =
      SourceFormat::kPeeringDbExchanges;
  const std::optional<SourceFormat> net = SourceFormat::kPeeringDbNet;
  const std::optional<SourceFormat> dump = SourceFormat::kPeeringDbDump;
  struct Case {
    std::string head;
    std::optional<SourceFormat> format;
  } cases[] = {
      {answer(kIx), exchanges},
      {answer(kIxLan), exchanges},
      {answer(kIxPfx), exchanges},
      {answer(kNetIxLan), exchanges},
      {answer(kNet), net},
      // A network, a facility and an organisation have a city and country
      // too, but also an ASN, coordinates or a street address.
      {R"({"data": [{"asn": 1, "name": "N", "city": "C", "country": "DE"}]})",
       net},
      {R"({"data": [{"id": 1, "name": "F", "city": "C", "country": "DE",)"
       R"( "latitude": 1.0}]})",
       net},
      {R"({"data": [{"id": 1, "name": "O", "address1": "", "city": "C",)"
       R"( "country": "DE"}]})",
       net},
      // Cut within its first record: the members seen so far decide.
      {R"({"data": [{"id": 1, "ix_id": 2, "name": "LAN)", exchanges},
      {R"({"data": []})", net},
      {R"({"meta": {}, "data": [{"ixlan_id": 1, "prefix": "192.0.2.0/24"}]})",
       exchanges},
      {"{\"ix\": {\"data\": []}, \"net\": {\"data\": []}}", dump},
      {"\n{ \"as_set\" : { \"data\": {} } }", dump},
      {R"({"meta": {"generated": 1}, "data": [{"asn": 1}]})", net},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(detect_format(c.head), c.format);
  }
}

}  // namespace
}  // namespace tessarin::testing
