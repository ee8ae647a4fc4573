#include "lookup_tool/exchange_table.h"

#include <cstring>

#include "base/sqlite_handles.h"
#include "lookups/directory.h"
#include "lookups/exchange_facts.h"

namespace tessarin::lookup_tool {
namespace {

Address16 column_address(sqlite3_stmt* statement, int column) {
  Address16 address{};
  const void* bytes = sqlite3_column_blob(statement, column);
  if (bytes != nullptr && sqlite3_column_bytes(statement, column) == 16) {
    std::memcpy(address.data(), bytes, address.size());
  }
  return address;
}

Address16 address_from(uint64_t high, uint64_t low) {
  Address16 address{};
  for (int i = 7; i >= 0; --i, high >>= 8) {
    address[static_cast<size_t>(i)] = static_cast<unsigned char>(high);
  }
  for (int i = 15; i >= 8; --i, low >>= 8) {
    address[static_cast<size_t>(i)] = static_cast<unsigned char>(low);
  }
  return address;
}

bool is_v4_prefix(const Address16& first, int bits) {
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0,    0,
                                                0, 0, 0, 0, 0xff, 0xff};
  return bits >= kIpv4MappedBits &&
         std::memcmp(first.data(), kMapped, sizeof kMapped) == 0;
}

}  // namespace

ExchangeTable::Key ExchangeTable::key_of(const Address16& address) {
  uint64_t high = 0;
  uint64_t low = 0;
  for (int i = 0; i < 8; ++i) high = high << 8 | address[i];
  for (int i = 8; i < 16; ++i) low = low << 8 | address[i];
  return {high, low};
}

Address16 ExchangeTable::address_of(const Key& key) {
  return address_from(key.first, key.second);
}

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
    lan.first = key_of(first);
    lan.last = key_of(prefix_of(first, lan.bits).last);
    lan.is_v4 = is_v4_prefix(first, lan.bits);
    lan.lan = sqlite3_column_int64(lans.get(), 3);
    lan.exchange_name = column_string(lans.get(), 4);
    firsts_.push_back(lan.first);
  }
  // The key's order: no sort.
  Statement ports = prepare_directory_statement(
      db,
      "SELECT first, lan, asn FROM exchange_ports ORDER BY first, lan, asn");
  while (step_directory(db, ports.get(), "read exchange ports")) {
    ports_.push_back({key_of(column_address(ports.get(), 0)),
                      sqlite3_column_int64(ports.get(), 1),
                      sqlite3_column_int64(ports.get(), 2)});
    members_.push_back(ports_.back().asn);
  }
  link_parents();
  mark_blocks();
  index_ports();
}

void ExchangeTable::mark_blocks() {
  for (const Lan& lan : lans_) {
    const Address16 first = address_of(lan.first);
    if (lan.is_v4) {
      const int length = lan.bits - kIpv4MappedBits;
      if (length < kBlockBits) {
        // Every block the prefix spans.
        const size_t start = size_t{first[12]} << 8 | first[13];
        const size_t count = size_t{1} << (kBlockBits - length);
        for (size_t block = start; block < start + count; ++block) {
          v4_blocks_[block] = true;
        }
      } else {
        v4_blocks_[size_t{first[12]} << 8 | first[13]] = true;
      }
    } else if (lan.bits < 32) {
      v6_blocks_.assign(v6_blocks_.size(), true);
    } else {
      v6_blocks_[v6_block(first)] = true;
    }
  }
}

size_t ExchangeTable::port_home(const Key& key, size_t mask) {
  return static_cast<size_t>((key.first * 0x9E3779B97F4A7C15ULL) ^
                             (key.second * 0xC2B2AE3D27D4EB4FULL)) >>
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
  const Key first = key_of(term.first);
  const Key last = key_of(term.last);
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
  const Key first = key_of(address);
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
