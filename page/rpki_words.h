// What an address search's lines say about route origin validation: each
// route's state with its reason and the ROAs that decided it, and the ROAs
// that cover a term. Written as HTML: texts escaped, ASNs as links.
#ifndef TESSARIN_PAGE_RPKI_WORDS_H_
#define TESSARIN_PAGE_RPKI_WORDS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "lookups/route_lookup.h"
#include "lookups/vrp_lookup.h"

namespace tessarin {

// The most ROAs named for one route's state, and for one term.
inline constexpr size_t kMaxRoasPerRoute = 5;
inline constexpr size_t kMaxRoasPerTerm = 10;

// Appends the state of `route` from `origin`: "RPKI valid", "RPKI not
// found", "RPKI invalid: AS64496 is not authorised (ROAs: 192.0.2.0/22 up
// to /23 for AS64511)" or "RPKI invalid: longer than AS64496's ROA allows
// (192.0.2.0/22 up to /23)", naming at most kMaxRoasPerRoute ROAs and how
// many more. Appends nothing for an origin without a state.
void append_rpki_state(std::string& out, const AnnouncedRoute& route,
                       const RouteOrigin& origin);

// Appends "ROAs covering it: 192.0.2.0/22 up to /24 for AS64496 (ripe),
// ..." naming at most kMaxRoasPerTerm of `roas` and how many more, or "no
// ROA covers it".
void append_term_roas(std::string& out, const std::vector<Roa>& roas);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_RPKI_WORDS_H_
