// What the directory says about an Internet exchange and a member's port on
// it (base/exchanges_table.h), as the address search and the AS page read
// them.
#ifndef TESSARIN_LOOKUPS_EXCHANGE_FACTS_H_
#define TESSARIN_LOOKUPS_EXCHANGE_FACTS_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace tessarin {

// One exchange; the texts as PeeringDB gave them, empty where it gave none.
struct Exchange {
  int64_t id = 0;
  std::string name;
  std::string city;
  std::string country;
};

// One port: a member's address on one of an exchange's LANs.
struct ExchangePort {
  std::string address;  // as stored, in its family's usual text
  int64_t asn = 0;      // the member, as the port record names it
  int64_t lan = 0;
  int64_t speed = 0;          // Mbit/s; 0 where PeeringDB gives none
  bool route_server = false;  // the member takes the route servers' routes
  bool operational = true;    // false: PeeringDB marks it not in service
};

// True when the connection's directory holds the exchanges, their peering
// LAN prefixes and their ports (a build with PeeringDB's exchange data;
// the three are written together, possibly empty). Throws Failure on an
// engine failure.
bool has_exchange_tables(sqlite3* db);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_EXCHANGE_FACTS_H_
