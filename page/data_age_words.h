// How a page names where a part of its answer comes from and how old that
// data is, from the directory's record of its downloads.
#ifndef TESSARIN_PAGE_DATA_AGE_WORDS_H_
#define TESSARIN_PAGE_DATA_AGE_WORDS_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/data_ages.h"

namespace tessarin {

// The sentence naming the sources of one part of a page: `part`, then each
// age in `ages` whose source name starts with one of `prefixes`, in the
// order of `ages`, as its publisher's data and its date: "Routes: RIS
// routing snapshot (IPv4), data of 2026-12-17; RIS routing snapshot
// (IPv6), fetched 2026-12-17." Plain text; empty when no age matches.
std::string data_age_sentence(std::string_view part,
                              const std::vector<DataAge>& ages,
                              std::initializer_list<std::string_view> prefixes);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_DATA_AGE_WORDS_H_
