// The AS page's section on where the AS peers: its ports at Internet
// exchanges, as PeeringDB lists them.
#ifndef TESSARIN_PAGE_AS_EXCHANGES_H_
#define TESSARIN_PAGE_AS_EXCHANGES_H_

#include <string>

#include "lookups/as_profile.h"

namespace tessarin {

// Appends the "Internet exchanges" section of `profile`: the count of
// exchanges, the date of the PeeringDB port data, a table of the listed
// ports in the order given (exchange, city, country, address, speed,
// route-server peering; a port not in service marked "not operational"),
// the count of ports not listed, or a line saying PeeringDB lists none.
// Every text is HTML-escaped and cut to a bound. Appends nothing for a
// directory without the exchange tables: it has no exchange words at all.
void append_exchanges_section(std::string& out, const AsProfile& profile);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_AS_EXCHANGES_H_
