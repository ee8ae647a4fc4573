/*
 * Turns the recorded download ages into the dates shown above an address search's lines.
 * source_date_words picks sources by name prefix and returns plain text without a final stop;
 * address_dates_html asks it once per topic, puts the non-empty answers into sentences and escapes
 * the whole line once at the end.
 */
#include "page/source_dates.h"

#include "base/text.h"

namespace tessarin {

std::string source_date_words(const std::vector<DataAge>& ages,
                              std::string_view prefix) {
  std::vector<const DataAge*> dated;
  for (const DataAge& age : ages) {
    // Undated sources are dropped here, so they neither appear nor count as a disagreement.
    if (std::string_view(age.source).starts_with(prefix) && !age.date.empty()) {
      dated.push_back(&age);
    }
  }
  if (dated.empty()) return "";
  bool agree = true;
  for (const DataAge* age : dated) {
    // Equal dates of different kinds still disagree: a fetch day and the data's own day must not
    // be merged into one.
    agree = agree && age->date == dated[0]->date &&
            age->date_is_fetch == dated[0]->date_is_fetch;
  }
  // A fetch date says less than the data's own date; the words say which
  // one the reader is given.
  std::string words = dated[0]->date_is_fetch ? "fetched " : "of ";
  if (agree) return words + dated[0]->date;
  for (size_t i = 0; i < dated.size(); ++i) {
    // Three entries are joined as "a, b and c", two as "a and b".
    if (i > 0) words += i + 1 == dated.size() ? " and " : ", ";
    if (i > 0 && dated[i]->date_is_fetch != dated[0]->date_is_fetch) {
      words += dated[i]->date_is_fetch ? "fetched " : "of ";
    }
    words += dated[i]->date + " (" + dated[i]->source + ")";
  }
  return words;
}

std::string address_dates_html(const std::vector<DataAge>& ages, bool has_vrps,
                               bool has_exchanges) {
  const std::string routes = source_date_words(ages, "ris");
  const std::string vrps = has_vrps ? source_date_words(ages, "rpki") : "";
  // The hyphen matters: a source named just "peeringdb" does not match, so its date is not given
  // for the exchange data.
  const std::string lans =
      has_exchanges ? source_date_words(ages, "peeringdb-") : "";
  if (routes.empty() && vrps.empty() && lans.empty()) return "";
  std::string line;
  if (!routes.empty()) line += "Routes: RIS routing snapshot " + routes + ".";
  if (!vrps.empty()) {
    if (!line.empty()) line += " ";
    line += "RPKI: validated ROA payloads " + vrps + ".";
  }
  if (!lans.empty()) {
    if (!line.empty()) line += " ";
    line += "IX peering LANs: PeeringDB exchange data " + lans + ".";
  }
  std::string html = "    <p class=\"address-dates\" id=\"address-dates\">";
  append_html_escaped(html, line);
  html += "</p>\n";
  return html;
}

}  // namespace tessarin
