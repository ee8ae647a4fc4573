// The directory's peering LANs and ports (base/exchanges_table.h) held in
// memory, and the address search's questions of them answered from there
// as the console answers them (lookups/exchange_lookup.h): the LAN holding
// a term, the ports at an address, the LANs inside a prefix. A world's
// exchanges are a few thousand prefixes and some 100,000 ports: read whole
// in a few milliseconds, searched by halving.
#ifndef TESSARIN_LOOKUP_TOOL_EXCHANGE_TABLE_H_
#define TESSARIN_LOOKUP_TOOL_EXCHANGE_TABLE_H_

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ip_prefix.h"
#include "lookup_tool/prefix_family.h"

namespace tessarin::lookup_tool {

inline constexpr uint32_t kNoLan = UINT32_MAX;

class ExchangeTable {
 public:
  // Reads every LAN prefix, with its exchange's name, and every port of
  // `db`; holds none when the directory has no exchange tables. Throws
  // Failure on an engine failure.
  explicit ExchangeTable(sqlite3* db);

  bool empty() const { return lans_.empty(); }

  // The most specific LAN prefix of the term's family holding the whole
  // of `term` (the lowest LAN id where two LANs share it), or kNoLan.
  uint32_t holding(const IpPrefix& term) const {
    // Nearly every address of a log is in no LAN: one look at a bit of a
    // small map says so for most of them.
    if (lans_.empty() || !may_hold(term)) return kNoLan;
    return search(term);
  }

  // The member ASNs of the ports at `address` on LAN prefix `id`'s LAN,
  // ascending.
  std::span<const int64_t> members_at(const Address16& address,
                                      uint32_t id) const;

  // The slot members_at reads first for `address`, asked of the processor
  // ahead of time for a batch of terms.
  void prefetch_ports(const Address16& address) const {
    __builtin_prefetch(
        &port_slots_[port_home(v6_key(address), port_slots_.size() - 1)]);
  }

  // Calls visit(id) with each LAN prefix of the term's family inside
  // `term` (longer than it), in address order, then length, then LAN id.
  template <typename Visit>
  void visit_inside(const IpPrefix& term, Visit&& visit) const;

  // LAN prefix `id`'s prefix as stored and its exchange's name.
  std::string_view prefix(uint32_t id) const { return lans_[id].prefix; }
  std::string_view exchange_name(uint32_t id) const {
    return lans_[id].exchange_name;
  }

 private:
  // Addresses are compared as the one 128-bit number of their 16-byte
  // form, IPv4 among them (V6Key).
  static size_t port_home(const V6Key& key, size_t mask);

  struct Lan {
    V6Key first;
    V6Key last;
    int bits = 0;
    bool is_v4 = false;
    int64_t lan = 0;
    // The most specific other LAN prefix holding this one, or kNoLan.
    uint32_t parent = kNoLan;
    std::string prefix;
    std::string exchange_name;
  };
  struct Port {
    V6Key first;
    int64_t lan;
    int64_t asn;
  };

  void link_parents();
  void mark_blocks(const Address16& first, int bits, bool is_v4);
  void index_ports();
  uint32_t search(const IpPrefix& term) const;

  // A bit per block of addresses, set where some LAN prefix of the family
  // meets the block: for IPv4 the /16 of the address (every /16 of a LAN
  // shorter than that), for IPv6 a hash of its /32 (a LAN shorter than that
  // sets them all). A clear bit means no LAN holds the term; a set one that
  // the search must look.
  static constexpr int kBlockBits = 16;
  static size_t v4_block(const Address16& first) {
    return size_t{first[12]} << 8 | first[13];
  }
  static size_t v6_block(const Address16& first) {
    const uint32_t top = uint32_t{first[0]} << 24 | uint32_t{first[1]} << 16 |
                         uint32_t{first[2]} << 8 | first[3];
    return (top * 0x9E3779B1u) >> (32 - kBlockBits);
  }
  // A LAN holding the term holds its first address, whose block's bit it
  // has set.
  bool may_hold(const IpPrefix& term) const {
    return term.is_v4 ? v4_blocks_[v4_block(term.first)]
                      : v6_blocks_[v6_block(term.first)];
  }

  // Sorted by first, then bits, then LAN id; `firsts` the same firsts
  // alone, for the search.
  std::vector<Lan> lans_;
  std::vector<V6Key> firsts_;
  // Sorted by first, then LAN id, then ASN; the ASNs alone beside them.
  std::vector<Port> ports_;
  std::vector<int64_t> members_;
  // Where each address's ports start in ports_, by a hash of the address:
  // open addressing, a power of two at most half full, kNoLan for empty.
  std::vector<uint32_t> port_slots_;
  std::vector<bool> v4_blocks_ = std::vector<bool>(size_t{1} << kBlockBits);
  std::vector<bool> v6_blocks_ = std::vector<bool>(size_t{1} << kBlockBits);
};

template <typename Visit>
void ExchangeTable::visit_inside(const IpPrefix& term, Visit&& visit) const {
  const V6Key low = v6_key(term.first);
  const V6Key high = v6_key(term.last);
  for (size_t id = static_cast<size_t>(
           std::lower_bound(firsts_.begin(), firsts_.end(), low) -
           firsts_.begin());
       id < lans_.size() && lans_[id].first <= high; ++id) {
    const Lan& lan = lans_[id];
    if (lan.bits > term.bits && lan.is_v4 == term.is_v4) {
      visit(static_cast<uint32_t>(id));
    }
  }
}

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_EXCHANGE_TABLE_H_
