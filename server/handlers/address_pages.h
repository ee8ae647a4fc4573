// The answers of an address search (search_by "IP"): its page, from one
// lookup of every term on one connection, and its CSV export, written route
// by route while it is sent.
#ifndef TESSARIN_SERVER_HANDLERS_ADDRESS_PAGES_H_
#define TESSARIN_SERVER_HANDLERS_ADDRESS_PAGES_H_

#include <string>
#include <string_view>

#include "server/handlers/answer_body.h"
#include "server/settings.h"

namespace tessarin {

// The console page for `term_list`: a line per term above the table of the
// directory rows of every origin found (ascending ASN, once each), or a
// notice naming the refused terms, the limit, or how to add routes. At most
// kMaxListedRoutes routes inside the prefix terms are listed in all, in
// term order; the lines of the rest count theirs. Directory failures
// propagate as Failure.
std::string address_search_page(const Settings& settings,
                                std::string_view term_list);

// The export of `term_list`. When `write_csv` is set, it writes the CSV file
// (header "query,prefix,peers,rpki" and the `asn` table's column names; a
// record per term, route and origin, every route inside a prefix,
// unbounded; the state empty without VRPs) into
// its sink, on a connection opened here; otherwise `page` is the page with
// the notice that says why there is none. Directory failures here or in the
// writer propagate as Failure.
struct AddressExport {
  BodyWriter write_csv;
  std::string page;
};
AddressExport address_search_export(const Settings& settings,
                                    std::string_view term_list);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_ADDRESS_PAGES_H_
