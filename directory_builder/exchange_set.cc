/*
 * Collects exchange objects in any order and reduces them to a consistent set. The add overloads
 * only store; finish() does the checking from the top down, because each stage relies on what the
 * one before it kept: exchanges decide which LANs count, LANs which prefixes, and prefixes which
 * ports. Sorting by key serves both to drop repeats and to give the order in which the lists are
 * later written. The counts per ASN come last, from the ports that remain.
 */
#include "directory_builder/exchange_set.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "directory_builder/readers/name_text.h"

namespace tessarin::directory_builder {
namespace {

// Sorts `items` by `key` and keeps the first read of each key: a stable
// sort leaves equal keys in the order read.
template <typename T, typename Key>
uint64_t sort_first_kept(std::vector<T>& items, Key key) {
  // std::unique compares neighbours only, so sorting by the same key has to come first. Keys 5, 3,
  // 5 become 3, 5, 5; the later-read 5 is dropped and 1 returned.
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return key(a) < key(b); });
  const auto end =
      std::unique(items.begin(), items.end(),
                  [&](const T& a, const T& b) { return key(a) == key(b); });
  // Counted before the erase, which invalidates `end`.
  const auto dropped = static_cast<uint64_t>(items.end() - end);
  items.erase(end, items.end());
  return dropped;
}

bool holds(const IpPrefix& prefix, const Address16& address) {
  return prefix.first <= address && address <= prefix.last;
}

}  // namespace

void ExchangeSet::add(const ExchangeRecord& exchange) {
  exchanges_.push_back({exchange.id, clean_name(exchange.name),
                        clean_name(exchange.city),
                        clean_name(exchange.country)});
}

void ExchangeSet::add(const LanRecord& lan) { lans_.push_back(lan); }

// The record names only its LAN, so the exchange stays 0 until finish() fills it in.
void ExchangeSet::add(const LanPrefixRecord& prefix) {
  prefixes_.push_back({prefix.prefix, 0, prefix.lan});
}

void ExchangeSet::add(const PortRecord& port) {
  ports_.push_back({port.address, port.exchange, port.lan, port.asn, port.speed,
                    port.route_server, port.operational});
}

void ExchangeSet::finish() {
  // Has to come before the LAN check: has_exchange searches by halves and needs the exchanges in
  // id order.
  repeats_ +=
      sort_first_kept(exchanges_, [](const StoredExchange& e) { return e.id; });
  repeats_ += sort_first_kept(lans_, [](const LanRecord& l) { return l.id; });
  const auto has_exchange = [&](uint32_t id) {
    const auto at = std::lower_bound(
        exchanges_.begin(), exchanges_.end(), id,
        [](const StoredExchange& e, uint32_t value) { return e.id < value; });
    return at != exchanges_.end() && at->id == id;
  };
  // A LAN of a missing exchange goes, and with it what names it.
  std::unordered_map<uint32_t, uint32_t> lan_exchange;
  for (const LanRecord& lan : lans_) {
    if (has_exchange(lan.exchange)) {
      lan_exchange.emplace(lan.id, lan.exchange);
    } else {
      ++orphans_;
    }
  }

  std::erase_if(prefixes_, [&](StoredLanPrefix& prefix) {
    const auto lan = lan_exchange.find(prefix.lan);
    if (lan == lan_exchange.end()) {
      ++orphans_;
      return true;
    }
    prefix.exchange = lan->second;
    return false;
  });
  // Repeats are counted after the orphans are gone, so an orphan read twice adds two to orphans_
  // and nothing to repeats_. The key is a tuple of references, so the lambda must take its element
  // by reference.
  repeats_ += sort_first_kept(prefixes_, [](const StoredLanPrefix& p) {
    return std::tie(p.prefix.first, p.prefix.bits, p.lan);
  });
  std::unordered_map<uint32_t, std::vector<IpPrefix>> lan_prefixes;
  for (const StoredLanPrefix& prefix : prefixes_) {
    lan_prefixes[prefix.lan].push_back(prefix.prefix);
  }

  // Gives the reference below something lasting to bind to, without copying a vector for each
  // port.
  static const std::vector<IpPrefix> kNone;
  std::erase_if(ports_, [&](const StoredPort& port) {
    const auto lan = lan_exchange.find(port.lan);
    // A port gives both a LAN and an exchange; the two must agree with what the LAN itself says.
    if (lan == lan_exchange.end() || lan->second != port.exchange) {
      ++orphans_;
      return true;
    }
    const auto found = lan_prefixes.find(port.lan);
    const std::vector<IpPrefix>& inside =
        found == lan_prefixes.end() ? kNone : found->second;
    // True for an empty list too, so a port on a LAN without prefixes counts as outside.
    if (std::none_of(inside.begin(), inside.end(), [&](const IpPrefix& p) {
          return holds(p, port.address.first);
        })) {
      ++outside_;
      return true;
    }
    return false;
  });
  // With the ASN in the key, two networks listed at one address of a LAN both stay.
  repeats_ += sort_first_kept(ports_, [](const StoredPort& p) {
    return std::tie(p.address.first, p.lan, p.asn);
  });

  std::vector<std::pair<uint32_t, uint32_t>> presence;  // (asn, exchange)
  presence.reserve(ports_.size());
  for (const StoredPort& port : ports_) {
    presence.emplace_back(port.asn, port.exchange);
  }
  std::sort(presence.begin(), presence.end());
  presence.erase(std::unique(presence.begin(), presence.end()), presence.end());
  for (const auto& [asn, exchange] : presence) {
    // Sorted pairs keep an ASN's entries together, so a change of ASN opens a new count. Ports
    // giving (64500, 1), (64500, 1) and (64500, 7) shrink to two pairs and a count of 2.
    if (counts_.empty() || counts_.back().first != asn) {
      counts_.emplace_back(asn, 0);
    }
    ++counts_.back().second;
  }
}

}  // namespace tessarin::directory_builder
