// The lookup of one AS for its page (lookups/as_profile.h) on real
// directory files: its row, its neighbours in order with their rows and
// cones, its routes of both families with their states, its ports at
// Internet exchanges in order, the sources' dates, the limits, and
// directories that lack each part.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <variant>

#include "base/failure.h"
#include "base/text.h"
#include "lookups/as_profile.h"
#include "tests/as_directory.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"

namespace tessarin::testing {
namespace {

namespace fs = std::filesystem;

// Tries the integer, the real and the text alternative in turn; whatever is left prints as NULL. A
// null value thus stays apart from an empty text, which adds nothing: "Upper Two|NULL|FR" holds a
// null, "AS64512|||" three empty texts.
std::string value_text(const DirectoryValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) {
    return number_text(*number);
  }
  if (const auto* real = std::get_if<double>(&value)) return number_text(*real);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "NULL";
}

// A missing row gives "none", so it cannot be taken for a row of empty values. The bar is added
// once the text holds something, which is enough here because the rows begin with their stored
// ASN.
std::string row_text(const std::optional<DirectoryRow>& row) {
  if (!row) return "none";
  std::string text;
  for (const DirectoryValue& value : *row) {
    if (!text.empty()) text += "|";
    text += value_text(value);
  }
  return text;
}

// Prints the number listed beside the total, so that a list cut at its limit would show. Each
// neighbour follows as asn(cone,source,row); in "64521(1,bgp,mlp,none)" the source is the text
// "bgp,mlp" and there is no row.
void describe_list(std::ostringstream& out, const char* name,
                   const NeighbourList& list) {
  out << name << " " << list.listed.size() << "/" << list.total << ":";
  for (const Neighbour& neighbour : list.listed) {
    out << " " << neighbour.asn << "(" << neighbour.customer_cone << ","
        << neighbour.source << "," << row_text(neighbour.row) << ")";
  }
  out << "\n";
}

// The whole profile as lines of text, so that a case states all of it.
std::string describe(const AsProfile& profile) {
  std::ostringstream out;
  out << "AS" << profile.asn << " columns:";
  for (const std::string& column : profile.columns) out << " " << column;
  out << "\nrow: " << row_text(profile.row) << "\n";
  // The counts line depends on the flag, but the three lists below are printed either way.
  // Neighbours left in a profile that says it has no links would therefore fail the comparison.
  if (profile.has_links) {
    out << "counts: " << profile.counts.providers << " "
        << profile.counts.customers << " " << profile.counts.peer_networks
        << " " << profile.counts.customer_cone << "\n";
  } else {
    out << "no links\n";
  }
  describe_list(out, "providers", profile.providers);
  describe_list(out, "customers", profile.customers);
  describe_list(out, "peer networks", profile.peer_networks);
  out << (profile.has_routes ? (profile.has_vrps ? "routes with states "
                                                 : "routes without states ")
                             : "no routes ")
      << profile.routes.size() << "/" << profile.routes_total << ":";
  for (const AsRoute& route : profile.routes) {
    out << " " << route.prefix << "(" << route.peers << "," << route.rpki
        << ")";
  }
  // Only where the directory has the exchange tables, which most cases
  // here lack: a walk that reads them from nowhere shows up as this line.
  if (profile.has_exchanges) {
    // Opens with a line break because the routes line above is still unfinished; the sources line
    // does the same, so both read alike whether or not this block runs. A port prints as
    // name(id,city,country)lan/address/speed, followed by marks for the route server and for being
    // out of service.
    out << "\nexchanges " << profile.port_counts.exchanges << ", ports "
        << profile.ports.size() << "/" << profile.port_counts.ports << ":";
    for (const AsPort& listed : profile.ports) {
      const ExchangePort& port = listed.port;
      out << " " << listed.exchange.name << "(" << listed.exchange.id << ","
          << listed.exchange.city << "," << listed.exchange.country << ")"
          << port.lan << "/" << port.address << "/" << port.speed
          << (port.route_server ? "/rs" : "")
          << (port.operational ? "" : "/down");
    }
  }
  out << "\nsources:";
  for (const DataAge& age : profile.ages) {
    out << " " << age.source << "=" << age.date
        << (age.date_is_fetch ? "(fetched)" : "");
  }
  out << "\n";
  return out.str();
}

constexpr char kHead[] =
    "AS64500 columns: asn name type location\n"
    "row: AS64500|Middle \"Net\"|NSP|DE\n";
// Larger cones come first and equal cones fall back to the lower ASN: 64501 has 9, then 64502 and
// 64503 both have 7. The rows show ASNs stored as "64501", "as64502" and "AS64512", and the lookup
// has to match all three forms to find them.
constexpr char kLinks[] =
    "counts: 3 3 2 6\n"
    "providers 3/3: 64501(9,bgp,64501|Upper One, Inc.|NSP|US) "
    "64502(7,mlp,as64502|Upper Two|NULL|FR) "
    "64503(7,,64503|Ünter Drei|Content|AT)\n"
    "customers 3/3: 64510(3,bgp,64510|Lower Ten|Access|2.5) "
    "64511(2,bgp,none) 64512(1,bgp,AS64512|||)\n"
    "peer networks 2/2: 64520(1,bgp,64520|Side Twenty|NSP|JP) "
    "64521(1,bgp,mlp,none)\n";
constexpr char kNoLinks[] =
    "no links\n"
    "providers 0/0:\n"
    "customers 0/0:\n"
    "peer networks 0/0:\n";
// IPv4 comes before IPv6, and within a family the order is that of the addresses, not of their
// text: sorted as text, ::/0 would come after the 2001: prefixes, since a colon sorts after the
// digit 2.
constexpr char kRoutesWithStates[] =
    "routes with states 6/6: 10.0.0.0/8(50,invalid-origin) "
    "10.1.0.0/16(40,invalid-origin) 192.0.2.0/24(100,valid) "
    "::/0(20,not-found) 2001:db8::/32(300,not-found) "
    "2001:db8:1::/48(12,not-found)\n";
constexpr char kRoutesWithoutStates[] =
    "routes without states 6/6: 10.0.0.0/8(50,) 10.1.0.0/16(40,) "
    "192.0.2.0/24(100,) ::/0(20,) 2001:db8::/32(300,) 2001:db8:1::/48(12,)\n";
constexpr char kNoRoutes[] = "no routes 0/0:\n";
constexpr char kSources[] =
    "sources: ris-v4=2026-12-16 relationships=2026-12-01 "
    "ripe=2026-12-17(fetched)\n";
constexpr char kNoSources[] = "sources:\n";

TEST(AsLookup, ReadsEachPartOfTheDirectoryOrSaysItIsMissing) {
  // The shapes are filled by position: links, routes, vrps, sources, asn_index, origin_index. The
  // seventh field, exchanges, keeps its default of false. A field inserted before the end of
  // AsDirectoryShape would silently shift the meaning of these cases.
  struct Case {
    const char* shape_name;
    AsDirectoryShape shape;
    // Joined in the order in which describe() prints its parts. The case without indexes expects
    // the same text as the first one: an index may change how rows are found, but not what is
    // found or in which order.
    std::string expected;
  } cases[] = {
      {"every part, indexed",
       {},
       std::string(kHead) + kLinks + kRoutesWithStates + kSources},
      {"every part, no index on asn or routes.origin",
       {true, true, true, true, false, false},
       std::string(kHead) + kLinks + kRoutesWithStates + kSources},
      {"no links",
       {false, true, true, true, true, true},
       std::string(kHead) + kNoLinks + kRoutesWithStates + kSources},
      {"routes without VRPs",
       {true, true, false, true, true, true},
       std::string(kHead) + kLinks + kRoutesWithoutStates + kSources},
      {"no routes",
       {true, false, false, true, true, false},
       std::string(kHead) + kLinks + kNoRoutes + kSources},
      {"built from files: no sources",
       {true, true, true, false, true, true},
       std::string(kHead) + kLinks + kRoutesWithStates + kNoSources},
      {"the asn table alone",
       {false, false, false, false, false, false},
       std::string(kHead) + kNoLinks + kNoRoutes + kNoSources},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape_name);
    // A new directory for each case, because write_as_directory() needs a file that does not exist
    // yet.
    TempDir dir;
    const fs::path file = dir.path() / "asn.db";
    write_as_directory(file, c.shape);
    EXPECT_EQ(describe(look_up_as(kMiddleAs, file.string())), c.expected);
  }
}

TEST(AsLookup, AnAsInNoTableOrOnlyInTheLinks) {
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  write_as_directory(file);
  struct Case {
    // An AS the directory does not know still gets the column names and a cone of 1, the AS
    // itself. AS64511 has a cone of 2: itself and its customer AS64530.
    uint32_t asn;
    const char* expected;
  } cases[] = {
      {64999,
       "AS64999 columns: asn name type location\n"
       "row: none\n"
       "counts: 0 0 0 1\n"
       "providers 0/0:\ncustomers 0/0:\npeer networks 0/0:\n"
       "routes with states 0/0:\n"},
      // In the links and the routes, without a row of its own.
      {64511,
       "AS64511 columns: asn name type location\n"
       "row: none\n"
       "counts: 1 1 0 2\n"
       "providers 1/1: 64500(6,bgp,AS64500|Middle \"Net\"|NSP|DE)\n"
       "customers 1/1: 64530(1,bgp,none)\n"
       "peer networks 0/0:\n"
       "routes with states 0/0:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asn);
    EXPECT_EQ(describe(look_up_as(c.asn, file.string())),
              std::string(c.expected) + kSources);
  }
}

TEST(AsLookup, ListsPortsAtExchangesByExchangeThenLanAndAddress) {
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  AsDirectoryShape shape;
  shape.exchanges = true;
  write_as_directory(file, shape);
  struct Case {
    uint32_t asn;
    const char* expected;  // the lines from "exchanges" up to the sources
  } cases[] = {
      {kMiddleAs,
       "exchanges 4, ports 7/7: alps-IX(7,Z\xC3\xBCrich,CH)70/198.51.100.7/"
       "400000/rs Bay-IX(4,Oakland,US)40/203.0.113.9/10000/rs "
       "Bay-IX(4,Oakland,US)40/203.0.113.10/10000 "
       "Bay-IX(4,Oakland,US)40/2001:db8:4::10/10000 "
       "Bay-IX(4,Oakland,US)41/203.0.113.77/0/down "
       "Bay-IX(5,,)50/2001:db8:5::1/2500 "
       "Example-IX(3,Frankfurt,DE)30/192.0.2.7/100000/rs\n"},
      {64501,
       "exchanges 2, ports 2/2: Example-IX(3,Frankfurt,DE)30/192.0.2.8/1000 "
       "Other-IX(9,Paris,FR)90/192.0.2.99/1000\n"},
      {64999, "exchanges 0, ports 0/0:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asn);
    const std::string text = describe(look_up_as(c.asn, file.string()));
    // The trailing space matters: the columns line also ends in "exchanges", but there a line
    // break follows, so the search passes over it and stops at the line of ports.
    const size_t start = text.find("exchanges ");
    ASSERT_NE(start, std::string::npos) << text;
    EXPECT_EQ(text.substr(start, text.find("sources:") - start), c.expected);
  }
  // The row carries the builder's count of exchanges.
  EXPECT_TRUE(describe(look_up_as(kMiddleAs, file.string()))
                  .starts_with("AS64500 columns: asn name type location "
                               "exchanges\nrow: AS64500|Middle \"Net\"|NSP|"
                               "DE|4\n"));
}

TEST(AsLookup, ListsAThousandOfEachAndCountsTheRest) {
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  write_large_as_directory(file);

  const AsProfile profile = look_up_as(kMiddleAs, file.string());
  EXPECT_EQ(profile.counts.customers, 1003);
  // The 1,003 customers and the AS itself.
  EXPECT_EQ(profile.counts.customer_cone, 1004);
  struct Case {
    const char* relation;
    // Refers into `profile`, which must outlive the table. The last ASNs follow from the limit:
    // 1,000 customers from 70000 on end at 70999, although the total still counts 1003.
    const NeighbourList& list;
    size_t listed;
    uint64_t total;
    uint32_t first;
    uint32_t last;
  } cases[] = {
      {"providers", profile.providers, 1, 1, 64496, 64496},
      {"customers", profile.customers, 1000, 1003, 70000, 70999},
      {"peer networks", profile.peer_networks, 1000, 1001, 80000, 80999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relation);
    // Stops the test on a wrong size, since front() and back() below must not be called on an
    // empty list.
    ASSERT_EQ(c.list.listed.size(), c.listed);
    EXPECT_EQ(c.list.total, c.total);
    EXPECT_EQ(c.list.listed.front().asn, c.first);
    EXPECT_EQ(c.list.listed.back().asn, c.last);
  }
  ASSERT_EQ(profile.routes.size(), kMaxListedAsRoutes);
  EXPECT_EQ(profile.routes_total, 1002u);
  EXPECT_EQ(profile.routes.front().prefix, "10.0.0.0/32");
  EXPECT_EQ(profile.routes.back().prefix, "10.0.3.231/32");

  // 1,002 ports at A-IX fill the list; the exchanges past it still count.
  ASSERT_TRUE(profile.has_exchanges);
  ASSERT_EQ(profile.ports.size(), kMaxListedPorts);
  EXPECT_EQ(profile.port_counts.ports, 1005u);
  EXPECT_EQ(profile.port_counts.exchanges, 3u);
  EXPECT_EQ(profile.ports.front().port.address, "10.0.0.1");
  EXPECT_EQ(profile.ports.back().port.address, "10.0.3.232");
  EXPECT_EQ(profile.ports.back().exchange.name, "A-IX");
}

// The asn table is the one part that cannot be left out. Without links, routes or sources the
// lookup returns a profile that says so; here, on a database holding some other table, it throws.
TEST(AsLookup, ADirectoryWithoutTheAsnTableFails) {
  TempDir dir;
  const fs::path file = dir.path() / "asn.db";
  run_sql(file, "CREATE TABLE other (x);");
  EXPECT_THROW(look_up_as(kMiddleAs, file.string()), Failure);
}

}  // namespace
}  // namespace tessarin::testing
