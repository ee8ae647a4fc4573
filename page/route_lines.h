// What an address search says about each term, as the HTML of the lines
// above its results table: text escaped, every ASN a link to its AS page.
#ifndef TESSARIN_PAGE_ROUTE_LINES_H_
#define TESSARIN_PAGE_ROUTE_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "lookups/address_search.h"

namespace tessarin {

// One line for one term: the term as written, then the route that covers
// it with its origins and peers ("192.0.2.7: 192.0.2.0/24, origin AS64496,
// seen by 120 peers"), for a prefix also the routes inside it (and how many
// were left out past the page's limit, or all of them counted once it was
// reached), or that no visible route covers it. With `has_vrps`, each
// route's state follows its peers and the ROAs covering the term end the
// line (page/rpki_words.h). `exchange_html` (page/exchange_lines.h), when
// given, goes first, after the term. Returned as HTML: every text from the
// directory or the request escaped, every ASN a link (page/asn_links.h).
std::string route_line(const TermRoutes& term, bool has_vrps,
                       std::string_view exchange_html = "");

// Appends how many of a term's things there are ("3 more specific
// routes"), `listed` of them on the page and `left_out` beyond its limit:
// with those left out "(the first 10 listed, 5 left out)", then ": " before
// the list; or, when none is listed, ", not listed: the page's limit was
// reached before this term" (`verb` naming how they are listed). Returns
// whether the list follows. `listed` + `left_out` must not be 0.
bool append_limited_count(std::string& out, size_t listed, size_t left_out,
                          std::string_view singular, std::string_view plural,
                          std::string_view verb);

// Said once above the lines when some routes inside the prefixes asked
// about were counted but not listed.
inline constexpr const char* kRoutesLeftOutNote =
    "This page lists the first 10,000 routes inside the prefixes searched, "
    "in the order of the terms, and counts the rest; the CSV export lists "
    "every route.";

// What to do about a directory without routes.
inline constexpr const char* kNoRoutesMessage =
    "This directory holds no routes, so addresses cannot be searched. Add "
    "them by building it with the routing sources: tessarin-directory "
    "--download";

}  // namespace tessarin

#endif  // TESSARIN_PAGE_ROUTE_LINES_H_
