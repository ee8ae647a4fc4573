/*
 * Turns address terms into CSV records by parking up to 32 of them in pending_ and running their
 * lookups in stages, where each stage's result says which memory the next one will need. add fills
 * the slots and answer drains them, while write puts one term's records into output_, peering LANs
 * before routes. An oversized text skips the slots and goes straight to write. A partly filled
 * batch stays unwritten until answer is called, so the caller must call it after the last term.
 */
#include "lookup_tool/term_batch.h"

#include <cstring>

#include "lookups/address_records.h"

namespace tessarin::lookup_tool {

TermBatch::TermBatch(const RouteTable& routes, const ExchangeTable& exchanges,
                     OriginTails& tails, Output& output)
    : routes_(routes),
      exchanges_(exchanges),
      tails_(tails),
      output_(output),
      columns_(tails.columns().size()),
      no_member_(empty_tail(columns_)) {}

void TermBatch::add(std::string_view text, const IpPrefix& term) {
  if (text.size() > kLongestText) {
    // Not a term parse_ip_prefix reads; answered on its own all the same.
    answer();
    // The waiting terms have just been written, so this one's records still follow them in order.
    // A text of 68 bytes or more would overrun Pending::text, so it never takes a slot.
    const uint32_t lan = exchanges_.holding(term);
    write(text, term, routes_.covering(term), lan,
          lan == kNoLan ? std::span<const int64_t>() : members(term, lan));
    return;
  }
  Pending& pending = pending_[count_++];
  pending.term = term;
  pending.size = static_cast<uint8_t>(text.size());
  // Copied because the term is answered in a later call, when the caller's buffer may be gone. No
  // terminator is stored: view() relies on size, whose maximum of 67 fits in its uint8_t.
  std::memcpy(pending.text, text.data(), text.size());
  if (count_ == kSize) answer();
}

void TermBatch::answer() {
  const auto batch = std::span(pending_).first(count_);
  for (const Pending& pending : batch) routes_.prefetch_index(pending.term);
  for (const Pending& pending : batch) {
    routes_.prefetch_intervals(pending.term);
  }
  for (Pending& pending : batch) {
    pending.route = routes_.covering(pending.term);
    if (pending.route != kNoRoute) routes_.prefetch_route(pending.route);
  }
  for (const Pending& pending : batch) {
    if (pending.route != kNoRoute) routes_.prefetch_contents(pending.route);
  }
  // The LANs' search runs in memory the processor keeps close; a port's
  // members are a hash away, asked for ahead like the routes.
  for (Pending& pending : batch) {
    pending.lan = exchanges_.holding(pending.term);
    // Slots are reused, so members of an earlier batch's term must be cleared here. The
    // prefetch_text loop below walks members without looking at lan.
    pending.members = {};
    if (pending.lan != kNoLan) exchanges_.prefetch_ports(pending.term.first);
  }
  for (Pending& pending : batch) {
    if (pending.lan != kNoLan) {
      pending.members = members(pending.term, pending.lan);
      for (const int64_t asn : pending.members) tails_.prefetch_slot(asn);
    }
    if (pending.route == kNoRoute) continue;
    for (const StoredOrigin& origin : routes_.origins(pending.route)) {
      tails_.prefetch_slot(origin.asn);
    }
  }
  for (const Pending& pending : batch) {
    for (const int64_t asn : pending.members) tails_.prefetch_text(asn);
    if (pending.route == kNoRoute) continue;
    for (const StoredOrigin& origin : routes_.origins(pending.route)) {
      tails_.prefetch_text(origin.asn);
    }
  }
  // Emptied first: what follows may throw, and a batch is answered once.
  count_ = 0;
  // The span was taken with the old count, so it still covers the whole batch although count_ is
  // now 0.
  for (const Pending& pending : batch) {
    write(pending.view(), pending.term, pending.route, pending.lan,
          pending.members);
  }
}

void TermBatch::write(std::string_view text, const IpPrefix& term,
                      uint32_t covering, uint32_t lan,
                      std::span<const int64_t> members) {
  // The LANs go first, as in the console's export.
  bool touched = !exchanges_.empty() && append_lans(text, term, lan, members);
  if (covering != kNoRoute) {
    append_route(text, covering);
    touched = true;
  }
  // A prefix also gets the routes inside it, after the covering one; a single address has nothing
  // inside.
  if (!term.is_address) {
    routes_.visit_inside(term, [&](uint32_t id) {
      append_route(text, id);
      touched = true;
      // A wide prefix may hold every route: its records go out as they come.
      output_.flush_when_full();
    });
  }
  // A term that met nothing still gets one record, so no term is missing from the output.
  if (!touched) append_untouched_record(output_.text(), text, columns_);
  output_.flush_when_full();
}

void TermBatch::append_route(std::string_view text, uint32_t id) {
  const std::string_view prefix = routes_.prefix(id);
  // One record per origin: a route with two origins gives two records that differ only in peers,
  // state and tail.
  for (const StoredOrigin& origin : routes_.origins(id)) {
    append_route_record(output_.text(), text, prefix, routes_.peers(id, origin),
                        routes_.rpki_text(id, origin), tails_.of(origin.asn));
  }
}

std::span<const int64_t> TermBatch::members(const IpPrefix& term,
                                            uint32_t holding) const {
  if (!is_one_address(term)) return {};
  return exchanges_.members_at(term.first, holding);
}

bool TermBatch::append_lans(std::string_view text, const IpPrefix& term,
                            uint32_t holding,
                            std::span<const int64_t> members) {
  bool met = false;
  if (holding != kNoLan) {
    met = true;
    const std::string_view prefix = exchanges_.prefix(holding);
    const std::string_view name = exchanges_.exchange_name(holding);
    for (const int64_t asn : members) {
      append_lan_record(output_.text(), text, prefix, name, tails_.of(asn));
    }
    // The LAN is reported even when the term is nobody's port, or is a wider prefix for which
    // members() returned nothing.
    if (members.empty()) {
      append_lan_record(output_.text(), text, prefix, name, no_member_);
    }
  }
  if (term.is_address) return met;
  exchanges_.visit_inside(term, [&](uint32_t id) {
    append_lan_record(output_.text(), text, exchanges_.prefix(id),
                      exchanges_.exchange_name(id), no_member_);
    met = true;
  });
  return met;
}

}  // namespace tessarin::lookup_tool
