#include "page/as_dates.h"

#include "page/cut_text.h"
#include "page/source_dates.h"

namespace tessarin {
namespace {

// The record of downloads is directory text like any other: a part names
// at most this many of its downloads, their names and dates cut short.
constexpr size_t kMaxAgesPerSource = 8;
constexpr size_t kMaxAgeText = 64;

std::vector<DataAge> bounded_ages(const std::vector<DataAge>& ages,
                                  const DatedSource& source) {
  std::vector<DataAge> kept;
  for (const DataAge& age : ages) {
    if (kept.size() == kMaxAgesPerSource) break;
    const std::string_view name = age.source;
    if (source.whole_name ? name != source.prefix
                          : !name.starts_with(source.prefix)) {
      continue;
    }
    kept.push_back({cut_text(age.source, kMaxAgeText),
                    cut_text(age.date, kMaxAgeText), age.date_is_fetch});
  }
  return kept;
}

}  // namespace

std::string as_dates_line(std::string_view part,
                          const std::vector<DataAge>& ages,
                          std::initializer_list<DatedSource> sources) {
  std::string line;
  for (const DatedSource& source : sources) {
    const std::string date =
        source_date_words(bounded_ages(ages, source), source.prefix);
    if (date.empty()) continue;
    line += line.empty() ? std::string(part) + ": " : "; ";
    line += source.words;
    line += " ";
    line += date;
  }
  if (!line.empty()) line += ".";
  return line;
}

}  // namespace tessarin
