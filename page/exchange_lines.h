// What an address search says about the peering LANs a term met, as HTML
// for its line (page/route_lines.h): the LAN that holds it and its
// exchange, whose port the address is, and the LANs inside a prefix.
#ifndef TESSARIN_PAGE_EXCHANGE_LINES_H_
#define TESSARIN_PAGE_EXCHANGE_LINES_H_

#include <cstddef>
#include <string>

#include "lookups/address_search.h"

namespace tessarin {

// The most code points of a member's name on a line; its AS page shows
// more.
inline constexpr size_t kMaxMemberNameText = 160;

// The words for `term`'s peering LANs, each part ended by "; " so that the
// line's route words follow: "in IX peering LAN 192.0.2.0/24 of Example-IX,
// Frankfurt, DE; port of AS64496 Example Net, 100 Gbit/s, route-server
// peer; ", and for a prefix "2 IX peering LANs inside it: 192.0.2.0/24 of
// Example-IX, Frankfurt, DE; ...; ". The members' names come from
// `search`'s rows; every ASN is a link to its page. Empty when the term met
// no LAN.
std::string exchange_words(const TermRoutes& term, const AddressSearch& search);

// Said once above the lines when some LANs inside the prefixes asked about
// were counted but not named.
inline constexpr const char* kLansLeftOutNote =
    "This page names at most 100 IX peering LANs inside each prefix "
    "searched and 1,000 in all, and counts the rest; the CSV export lists "
    "every one.";

}  // namespace tessarin

#endif  // TESSARIN_PAGE_EXCHANGE_LINES_H_
