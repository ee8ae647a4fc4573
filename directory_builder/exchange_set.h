// The exchange objects of a build's PeeringDB sources, gathered in any order
// and then checked against each other: a LAN needs its exchange, a prefix
// its LAN, a port its LAN and exchange and a prefix of that LAN holding its
// address; what fails is counted and left out.
#ifndef TESSARIN_DIRECTORY_BUILDER_EXCHANGE_SET_H_
#define TESSARIN_DIRECTORY_BUILDER_EXCHANGE_SET_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/ip_prefix.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {

struct StoredExchange {
  uint32_t id = 0;
  std::string name;
  std::string city;
  std::string country;
};

struct StoredLanPrefix {
  IpPrefix prefix;
  uint32_t exchange = 0;
  uint32_t lan = 0;
};

struct StoredPort {
  IpPrefix address;
  uint32_t exchange = 0;
  uint32_t lan = 0;
  uint32_t asn = 0;
  uint64_t speed = 0;
  bool route_server = false;
  bool operational = true;
};

class ExchangeSet {
 public:
  // Objects as read; of two with the same key the first is kept.
  void add(const ExchangeRecord& exchange);
  void add(const LanRecord& lan);
  void add(const LanPrefixRecord& prefix);
  void add(const PortRecord& port);

  // Checks the objects against each other and puts each list in key
  // order: exchanges by id, prefixes by (first, bits, lan), ports by
  // (first, lan, asn). Call once, after the last add.
  void finish();

  const std::vector<StoredExchange>& exchanges() const { return exchanges_; }
  const std::vector<StoredLanPrefix>& prefixes() const { return prefixes_; }
  const std::vector<StoredPort>& ports() const { return ports_; }
  // Per ASN with a port, ascending: how many distinct exchanges it has
  // ports at.
  const std::vector<std::pair<uint32_t, uint32_t>>& exchange_counts() const {
    return counts_;
  }

  // LANs, prefixes and port addresses left out for naming an exchange or LAN
  // that is not there (or a LAN of another exchange).
  uint64_t orphans() const { return orphans_; }
  // Port addresses left out for lying outside every prefix of their LAN.
  uint64_t outside() const { return outside_; }
  // Objects read again under a key already held.
  uint64_t repeats() const { return repeats_; }

 private:
  std::vector<StoredExchange> exchanges_;
  std::vector<LanRecord> lans_;
  std::vector<StoredLanPrefix> prefixes_;
  std::vector<StoredPort> ports_;
  std::vector<std::pair<uint32_t, uint32_t>> counts_;
  uint64_t orphans_ = 0;
  uint64_t outside_ = 0;
  uint64_t repeats_ = 0;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_EXCHANGE_SET_H_
