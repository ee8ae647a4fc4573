/*
 * Builds the HTML about peering LANs that goes into a term's line ahead of its route words. The
 * LAN holding the term comes first, with the ports found in it, then the LANs inside the term. The
 * helpers append to one string and each part closes itself with "; ", so a part can be absent
 * without leaving a stray separator.
 */
#include "page/exchange_lines.h"

#include <string_view>

#include "base/text.h"
#include "page/asn_links.h"
#include "page/cut_text.h"
#include "page/exchange_words.h"
#include "page/route_lines.h"

namespace tessarin {
namespace {

// "192.0.2.0/24 of Example-IX, Frankfurt, DE".
void append_lan(std::string& out, const PeeringLan& lan) {
  append_html_escaped(out, lan.prefix);
  out += " of ";
  const Exchange& exchange = lan.exchange;
  // With all three parts empty, append_exchange_place would add nothing and the text would stop at
  // "of ".
  if (exchange.name.empty() && exchange.city.empty() &&
      exchange.country.empty()) {
    out += "an unnamed exchange";
    return;
  }
  append_exchange_place(out, exchange);
}

// "port of AS64496 Example Net, 100 Gbit/s, route-server peer".
void append_port(std::string& out, const ExchangePort& port,
                 const AddressSearch& search) {
  out += "port of ";
  append_asn_link(out, static_cast<uint32_t>(port.asn));
  const std::string_view name = column_text(
      search.origin_rows.columns, origin_row(search, port.asn), "name");
  if (!name.empty()) {
    out += ' ';
    append_cut_html(out, name, kMaxMemberNameText);
  }
  out += ", ";
  append_port_facts(out, port);
}

void append_inside(std::string& out, const LanMatch& lans) {
  const size_t named = lans.inside.size();
  const size_t total = named + lans.inside_left_out;
  // append_limited_count must not get a total of 0: it would write that the page's limit was
  // reached.
  if (total == 0) return;
  // False means no LAN is named and the reason is already written, so only the closing separator
  // is still owed.
  if (!append_limited_count(out, named, lans.inside_left_out,
                            "IX peering LAN inside it",
                            "IX peering LANs inside it", "named")) {
    out += "; ";
    return;
  }
  for (const PeeringLan& lan : lans.inside) {
    append_lan(out, lan);
    out += "; ";
  }
}

}  // namespace

std::string exchange_words(const TermRoutes& term,
                           const AddressSearch& search) {
  std::string words;
  const LanMatch& lans = term.lans;
  if (lans.holding) {
    words += "in IX peering LAN ";
    append_lan(words, *lans.holding);
    words += "; ";
    for (const ExchangePort& port : lans.ports) {
      append_port(words, port, search);
      words += "; ";
    }
    if (lans.ports_left_out > 0) {
      words +=
          "and ports of " + grouped_number_text(lans.ports_left_out) +
          (lans.ports_left_out == 1 ? " more member; " : " more members; ");
    }
  }
  append_inside(words, lans);
  return words;
}

}  // namespace tessarin
