// The answers of an address search (search_by "IP"): its page and its CSV
// export, both from one lookup of every term on one connection.
#ifndef TESSARIN_SERVER_HANDLERS_ADDRESS_PAGES_H_
#define TESSARIN_SERVER_HANDLERS_ADDRESS_PAGES_H_

#include <string>
#include <string_view>

#include "server/settings.h"

namespace tessarin {

// The console page for `term_list`: a line per term above the table of the
// directory rows of every origin found (ascending ASN, once each), or a
// notice naming the refused terms, the limit, or how to add routes.
// Directory failures propagate as Failure.
std::string address_search_page(const Settings& settings,
                                std::string_view term_list);

// The export of `term_list`: when `is_csv`, `body` is the CSV file (header
// "query,prefix,peers" and the `asn` table's column names; a record per
// term, route and origin, with every route inside a prefix, uncapped);
// otherwise `body` is the page with the notice that says why there is none.
struct AddressExport {
  bool is_csv = false;
  std::string body;
};
AddressExport address_search_export(const Settings& settings,
                                    std::string_view term_list);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_ADDRESS_PAGES_H_
