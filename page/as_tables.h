// The AS page's tables: its providers, customers and peer networks, and the
// routes it originates; and the one way the page reads a text column of a
// directory row, which its picture shares.
#ifndef TESSARIN_PAGE_AS_TABLES_H_
#define TESSARIN_PAGE_AS_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lookups/as_profile.h"

namespace tessarin {

// The most code points of a neighbour's name or location in a table; the
// neighbour's own page shows more.
inline constexpr size_t kMaxNeighbourText = 160;

// The text in `row`'s column named `column` (of `profile.columns`); empty
// for a missing row or column and for a value that is not text.
std::string_view column_text(const AsProfile& profile,
                             const std::optional<DirectoryRow>& row,
                             std::string_view column);

// The pieces every section of the AS page is made of.
// "<h5>Routes <span class="as-count">1,234</span></h5>".
void append_heading(std::string& out, std::string_view heading, uint64_t count);
// "and 12 more routes" (`singular` for 1), nothing for 0.
void append_more(std::string& out, uint64_t more, std::string_view singular,
                 std::string_view plural);
// A line of plain text, HTML-escaped, in the class the page's notes wear.
void append_note(std::string& out, std::string_view text);
// A line naming the part's source and date (as_dates_line), nothing when it
// is empty.
void append_age(std::string& out, const std::string& sentence);
// A table's start up to its body: id "`id`-table", `header_cells` the
// header row's cells as mark-up; kTableTail closes it.
void append_table_head(std::string& out, std::string_view id,
                       std::string_view header_cells);
inline constexpr std::string_view kTableTail =
    "          </tbody>\n        </table>\n      </div>\n";

// Appends three sections: the providers, customers and peer networks of
// `profile`, each a table (ASN linking to its page, name, location,
// customer cone) in the given order, "and N more" for those not listed, or
// a line saying there are none.
void append_neighbour_sections(std::string& out, const AsProfile& profile);

// Appends the routes section: a table of `profile.routes` (prefix, the RIS
// peers that see it, and its RPKI state when the directory has VRPs), the
// count of those not listed, and the line naming `tessarin-directory
// --download` when the directory lacks routes or VRPs.
void append_routes_section(std::string& out, const AsProfile& profile);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_AS_TABLES_H_
