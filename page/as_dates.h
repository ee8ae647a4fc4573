// The AS page's lines naming the source and date of each of its parts, in
// the words of the address search's line of dates (page/source_dates.h).
#ifndef TESSARIN_PAGE_AS_DATES_H_
#define TESSARIN_PAGE_AS_DATES_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/data_ages.h"

namespace tessarin {

// One source of a part: the downloads whose name starts with `prefix` (or,
// with `whole_name`, the one named `prefix`: "peeringdb" is the networks,
// not the exchange listings "peeringdb-ix" and the like), and what they hold
// as a reader knows it ("RIS routing snapshot").
struct DatedSource {
  std::string_view prefix;
  std::string_view words;
  bool whole_name = false;
};

// "Routes: RIS routing snapshot of 2026-12-17." for `part` "Routes": each
// of `sources` that `ages` give a date, in the given order, separated by
// "; ". Plain text; empty when none has a date.
std::string as_dates_line(std::string_view part,
                          const std::vector<DataAge>& ages,
                          std::initializer_list<DatedSource> sources);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_AS_DATES_H_
