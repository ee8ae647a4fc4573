// What every source reader hands to the merge: one record per ASN mention,
// the kinds of source, and the two ways a build can stop early.
#ifndef TESSARIN_DIRECTORY_BUILDER_RECORD_H_
#define TESSARIN_DIRECTORY_BUILDER_RECORD_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/ip_prefix.h"

namespace tessarin::directory_builder {

// The kinds of file the builder reads.
enum class SourceFormat {
  kRipeAsNames,      // RIPE NCC's list of AS names (asn.txt)
  kPeeringDbNet,     // PeeringDB's JSON answer to its `net` listing
  kIpLocationAsn,    // ip-location-db's IP-range-to-ASN CSV files
  kRisWhoisDump,     // RIPE NCC RIS's routing snapshot (riswhoisdump)
  kRpkiVrps,         // an RPKI validator's VRPs (rpki-client, Routinator)
  kAsRelationships,  // CAIDA's inferred AS relationships (as-rel, as-rel2)
  // PeeringDB's answer to one of its exchange listings: `ix`, `ixlan`,
  // `ixpfx` or `netixlan`
  kPeeringDbExchanges,
  // A whole PeeringDB dump: the listings side by side, `net` and the
  // exchange ones among them
  kPeeringDbDump,
};

// One mention of an ASN by a source, its texts already clean UTF-8.
struct Record {
  uint32_t asn = 0;
  std::string name;          // empty when the source gives none
  std::string type;          // PeeringDB's network type; empty otherwise
  std::string location;      // two upper-case letters, or empty when unknown
  bool unallocated = false;  // the registry marks the number reserved,
                             // unallocated or private
};

// Where readers put what they read. `accept` and `reject` may throw
// Interrupted, which the readers let through.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // One well-formed record.
  virtual void accept(const Record& record) = 0;
  // One malformed line or object; `reason` starts with its position
  // ("line 17: ...", "object 5: ...").
  virtual void reject(std::string reason) = 0;
};

// One route of a routing snapshot: a prefix and the one AS that originates
// it, seen by `peers` route-collector peers.
struct RouteRecord {
  IpPrefix prefix;
  std::string_view text;  // the prefix as the source writes it
  uint32_t origin = 0;
  uint32_t peers = 0;
};

// The lines of a routing snapshot that are well-formed but hold no route the
// directory keeps.
enum class RouteSkip {
  kAsSet,          // the origin is an AS set ("{64496,64497}")
  kLowVisibility,  // seen by fewer than kVisiblePeers peers
};

// Where the routing snapshot's reader puts what it reads. Every method may
// throw Interrupted, which the reader lets through.
class RouteSink {
 public:
  virtual ~RouteSink() = default;
  // One route seen by at least kVisiblePeers peers; `route.text` is valid
  // during the call only.
  virtual void accept(const RouteRecord& route) = 0;
  // One line left out for `why`.
  virtual void skip(RouteSkip why) = 0;
  // One malformed line; `reason` starts with its position ("line 17: ...").
  virtual void reject(std::string reason) = 0;
};

// One validated ROA payload (VRP): `asn` may originate routes inside
// `prefix` up to `max_bits` long (in the 16-byte form: an IPv4 maximum length
// of 24 is 120). AS0 authorises no origin.
struct VrpRecord {
  IpPrefix prefix;
  std::string_view text;  // the prefix as the source writes it
  uint32_t asn = 0;
  int max_bits = 0;
  std::string_view ta;  // its trust anchor; empty when the source names none
};

// Where the readers of VRPs put what they read. Both methods may throw
// Interrupted, which the readers let through.
class VrpSink {
 public:
  virtual ~VrpSink() = default;
  // About `count` VRPs follow, a guess from the source's size: room for
  // them can be made once instead of growing with each.
  virtual void expect(uint64_t count) { (void)count; }
  // One well-formed VRP; its texts are valid during the call only.
  virtual void accept(const VrpRecord& vrp) = 0;
  // One malformed VRP; `reason` starts with its position ("line 17: ...",
  // "roa 5: ...").
  virtual void reject(std::string reason) = 0;
};

// One link between two ASes as a relationships file states it: `first` is
// the provider of `second` (kProviderToCustomer) or the two are peer
// networks (kPeerNetworks).
enum class LinkKind : uint8_t { kProviderToCustomer, kPeerNetworks };

struct LinkRecord {
  uint32_t first = 0;
  uint32_t second = 0;  // never equal to `first`
  LinkKind kind = LinkKind::kPeerNetworks;
  // How the publisher saw the link ("bgp", "mlp", "bgp,mlp"); empty when
  // the line gives none. Valid during the call only.
  std::string_view source;
};

// Where the relationships reader puts what it reads. Both methods may throw
// Interrupted, which the reader lets through.
class LinkSink {
 public:
  virtual ~LinkSink() = default;
  // One well-formed link.
  virtual void accept(const LinkRecord& link) = 0;
  // One malformed line; `reason` starts with its position ("line 17: ...").
  virtual void reject(std::string reason) = 0;
};

// PeeringDB's exchange objects, each read from its listing: an exchange
// (`ix`), one of its LANs (`ixlan`), a LAN's prefix (`ixpfx`), and one
// address of a member's port (`netixlan`, whose IPv4 and IPv6 addresses are
// handed over one by one). Texts are valid during the call only.
struct ExchangeRecord {
  uint32_t id = 0;
  std::string_view name;
  std::string_view city;
  std::string_view country;
};

struct LanRecord {
  uint32_t id = 0;
  uint32_t exchange = 0;
};

struct LanPrefixRecord {
  uint32_t lan = 0;
  IpPrefix prefix;
};

struct PortRecord {
  uint32_t exchange = 0;
  uint32_t lan = 0;
  uint32_t asn = 0;
  IpPrefix address;    // one address (is_address set)
  uint64_t speed = 0;  // Mbit/s
  bool route_server = false;
  bool operational = true;
};

// Where the exchange listings' reader puts what it reads. Every method may
// throw Interrupted, which the reader lets through.
class ExchangeSink {
 public:
  virtual ~ExchangeSink() = default;
  virtual void accept(const ExchangeRecord& exchange) = 0;
  virtual void accept(const LanRecord& lan) = 0;
  virtual void accept(const LanPrefixRecord& prefix) = 0;
  virtual void accept(const PortRecord& port) = 0;
  // One malformed object or address; `reason` starts with its position
  // ("netixlan 5: ...").
  virtual void reject(std::string reason) = 0;
};

// A source that cannot be read as a whole (missing, unreadable, of unknown
// or unexpected format, not valid JSON); the message names the file.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user asked the build to stop (an interrupt or a termination request).
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

// The number in `digits` (ASCII digits only, no sign) when it is a valid
// 32-bit ASN (0 to 4294967295); nullopt otherwise.
std::optional<uint32_t> parse_asn(std::string_view digits);

// Removes a leading "AS" (in any letter case) from `text` and returns how
// many ASCII digits follow it; the registry's lists spell ASNs both ways.
size_t leading_asn_digits(std::string_view& text);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_RECORD_H_
