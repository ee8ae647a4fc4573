// Directory files with the Internet exchanges (base/exchanges_table.h) for
// the AS page's tests, written as tessarin-directory writes them: the
// exchanges, their peering LAN prefixes, one row per port address with the
// index by ASN, and the `asn` table's count of exchanges per row.
#ifndef TESSARIN_TESTS_EXCHANGE_PORTS_FIXTURE_H_
#define TESSARIN_TESTS_EXCHANGE_PORTS_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::testing {

struct ExchangeLine {
  int64_t id;
  std::string name;
  std::string city;
  std::string country;
};

// A peering LAN prefix as written, with its LAN and the LAN's exchange.
struct LanPrefixLine {
  int64_t exchange;
  int64_t lan;
  std::string prefix;
};

// One port address as written ("192.0.2.7", "2001:db8::7").
struct PortLine {
  int64_t exchange;
  int64_t lan;
  int64_t asn;
  std::string address;
  int64_t speed = 10000;  // Mbit/s
  bool route_server = false;
  bool operational = true;
};

// `count` IPv4 ports of `asn` from 10.0.0.1 up on exchange `exchange`'s
// LAN `lan`: a list of any size for tests of the limits.
std::vector<PortLine> ports_of(int64_t asn, int64_t exchange, int64_t lan,
                               int count);

// Adds the tables exchanges, exchange_prefixes and exchange_ports (with
// exchange_ports_by_asn) to the database file `path` holding the lines, in
// one transaction, and to its table `asn` the column `exchanges`: the
// distinct exchanges each row's ASN (in any stored form) has a port at. Throws
// std::runtime_error when an address or prefix does not read or a statement
// fails.
void write_exchanges(const std::filesystem::path& path,
                     const std::vector<ExchangeLine>& exchanges,
                     const std::vector<LanPrefixLine>& prefixes,
                     const std::vector<PortLine>& ports);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_EXCHANGE_PORTS_FIXTURE_H_
