#include "lookup_tool/exchange_table.h"

#include <algorithm>

#include "base/sqlite_handles.h"
#include "lookups/address_ranges.h"
#include "lookups/directory.h"
#include "lookups/exchange_facts.h"

namespace tessarin::lookup_tool {

ExchangeTable::ExchangeTable(sqlite3* db) {
  if (!has_exchange_tables(db)) return;
  Statement lans = prepare_directory_statement(
      db,
      "SELECT p.prefix, p.first, p.bits, p.lan, coalesce(e.name, '') FROM "
      "exchange_prefixes p LEFT JOIN exchanges e ON e.id = p.exchange "
      "ORDER BY p.first, p.bits, p.lan");
  while (step_directory(db, lans.get(), "read peering LANs")) {
    Lan& lan = lans_.emplace_back();
    lan.prefix = column_string(lans.get(), 0);
    const Address16 first = column_address(lans.get(), 1);
    lan.bits = sqlite3_column_int(lans.get(), 2);
    lan.first = v6_key(first);
    lan.last = v6_key(prefix_of(first, lan.bits).last);
    lan.is_v4 = lan.bits >= kIpv4MappedBits && in_ipv4_space(first);
    mark_blocks(first, lan.bits, lan.is_v4);
    lan.lan = sqlite3_column_int64(lans.get(), 3);
    lan.exchange_name = column_string(lans.get(), 4);
    firsts_.push_back(lan.first);
  }
  // The key's order: no sort.
  Statement ports = prepare_directory_statement(
      db,
      "SELECT first, lan, asn FROM exchange_ports ORDER BY first, lan, asn");
  while (step_directory(db, ports.get(), "read exchange ports")) {
    ports_.push_back({v6_key(column_address(ports.get(), 0)),
                      sqlite3_column_int64(ports.get(), 1),
                      sqlite3_column_int64(ports.get(), 2)});
    members_.push_back(ports_.back().asn);
  }
  link_parents();
  index_ports();
}

void ExchangeTable::mark_blocks(const Address16& first, int bits, bool is_v4) {
  if (is_v4) {
    // Every /16 the prefix spans.
    const int length = bits - kIpv4MappedBits;
    const size_t start = v4_block(first);
    const size_t count = size_t{1} << std::max(kBlockBits - length, 0);
    for (size_t block = start; block < start + count; ++block) {
      v4_blocks_[block] = true;
    }
  } else if (bits < 32) {
    v6_blocks_.assign(v6_blocks_.size(), true);
  } else {
    v6_blocks_[v6_block(first)] = true;
  }
}

size_t ExchangeTable::port_home(const V6Key& key, size_t mask) {
  return static_cast<size_t>((key.high * 0x9E3779B97F4A7C15ULL) ^
                             (key.low * 0xC2B2AE3D27D4EB4FULL)) >>
             17 &
         mask;
}

void ExchangeTable::index_ports() {
  size_t slots = 16;
  while (slots < 2 * ports_.size()) slots *= 2;
  port_slots_.assign(slots, kNoLan);
  for (size_t at = 0; at < ports_.size(); ++at) {
    if (at > 0 && ports_[at - 1].first == ports_[at].first) continue;
    size_t slot = port_home(ports_[at].first, slots - 1);
    while (port_slots_[slot] != kNoLan) slot = (slot + 1) & (slots - 1);
    port_slots_[slot] = static_cast<uint32_t>(at);
  }
}

// Prefixes nest or are apart, so in order of first address the prefixes
// holding the one at hand are those still open on a stack, the innermost
// on top.
void ExchangeTable::link_parents() {
  std::vector<uint32_t> open;
  for (uint32_t id = 0; id < lans_.size(); ++id) {
    Lan& lan = lans_[id];
    while (!open.empty() && lans_[open.back()].last < lan.first) {
      open.pop_back();
    }
    if (!open.empty()) lan.parent = open.back();
    // A second LAN on the same prefix is never the one that holds a term:
    // the first, with the lower LAN id, is.
    const bool same_prefix = !open.empty() &&
                             lans_[open.back()].first == lan.first &&
                             lans_[open.back()].bits == lan.bits;
    if (!same_prefix) open.push_back(id);
  }
}

uint32_t ExchangeTable::search(const IpPrefix& term) const {
  const V6Key first = v6_key(term.first);
  const V6Key last = v6_key(term.last);
  // The prefixes holding the term all start at or below it; the last
  // prefix starting there either holds it or lies inside one that does.
  const auto after = std::upper_bound(firsts_.begin(), firsts_.end(), first);
  if (after == firsts_.begin()) return kNoLan;
  uint32_t id = static_cast<uint32_t>(after - firsts_.begin() - 1);
  // Of several starting at one address, the shortest comes first; step to
  // the first of the group of the same prefix as the last one.
  while (id != kNoLan) {
    const Lan& lan = lans_[id];
    if (lan.last >= last && lan.bits <= term.bits && lan.is_v4 == term.is_v4) {
      while (id > 0 && lans_[id - 1].first == lan.first &&
             lans_[id - 1].bits == lan.bits) {
        --id;
      }
      return id;
    }
    id = lan.parent;
  }
  return kNoLan;
}

std::span<const int64_t> ExchangeTable::members_at(const Address16& address,
                                                   uint32_t id) const {
  const V6Key first = v6_key(address);
  const int64_t lan = lans_[id].lan;
  const size_t mask = port_slots_.size() - 1;
  for (size_t slot = port_home(first, mask); port_slots_[slot] != kNoLan;
       slot = (slot + 1) & mask) {
    size_t begin = port_slots_[slot];
    if (ports_[begin].first != first) continue;
    // The address's ports, by LAN then ASN: those of this LAN.
    while (begin < ports_.size() && ports_[begin].first == first &&
           ports_[begin].lan < lan) {
      ++begin;
    }
    size_t end = begin;
    while (end < ports_.size() && ports_[end].first == first &&
           ports_[end].lan == lan) {
      ++end;
    }
    return std::span(members_).subspan(begin, end - begin);
  }
  return {};
}

}  // namespace tessarin::lookup_tool
