// How a page says where a part of its answer comes from and how old that
// data is, from the directory's record of its downloads.
#ifndef TESSARIN_PAGE_SOURCE_DATES_H_
#define TESSARIN_PAGE_SOURCE_DATES_H_

#include <string>
#include <string_view>
#include <vector>

#include "lookups/data_ages.h"

namespace tessarin {

// The date of the sources among `ages` whose name starts with `prefix`:
// "of 2026-12-17" (the data's own date), "fetched 2026-12-17" (only the day
// it was fetched is known), or, when the sources disagree, each with its
// name: "of 2026-12-17 (ris-v4) and 2026-12-16 (ris-v6)". Empty when no
// such source has a date. Plain text.
std::string source_date_words(const std::vector<DataAge>& ages,
                              std::string_view prefix);

// The line above an address search's lines: "Routes: RIS routing snapshot
// of 2026-12-17. RPKI: validated ROA payloads of 2026-12-18." (the RPKI
// part only with `has_vrps`, and "IX peering LANs: PeeringDB exchange data
// fetched 2026-12-18." only with `has_exchanges`), as an HTML paragraph;
// empty when no date is known (a directory built from files named on the
// command line).
std::string address_dates_html(const std::vector<DataAge>& ages, bool has_vrps,
                               bool has_exchanges = false);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_SOURCE_DATES_H_
