// Directory files with the exchange tables (base/exchanges_table.h) for the
// address search's tests, written as tessarin-directory writes them: the
// lookup columns of each LAN prefix and port address from the same parser.
#ifndef TESSARIN_TESTS_PEERING_LAN_FIXTURE_H_
#define TESSARIN_TESTS_PEERING_LAN_FIXTURE_H_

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

// One peering LAN prefix: its text, its LAN and the LAN's exchange.
struct LanLine {
  std::string prefix;
  int64_t lan;
  int64_t exchange;
};

// One port address.
struct PortLine {
  std::string address;
  int64_t lan;
  int64_t exchange;
  int64_t asn;
  int64_t speed = 10000;
  bool route_server = false;
  bool operational = true;
};

// Adds the three exchange tables (and the index of ports by ASN) to the
// database file `path`, holding the rows given, in one transaction. Throws
// std::runtime_error when a prefix or address does not read or a statement
// fails.
void write_exchanges(const std::filesystem::path& path,
                     const std::vector<ExchangeLine>& exchanges,
                     const std::vector<LanLine>& lans,
                     const std::vector<PortLine>& ports);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_PEERING_LAN_FIXTURE_H_
