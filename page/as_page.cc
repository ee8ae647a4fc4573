/*
 * Renders the page of one AS, and the page shown for text that names no AS. A template is rendered
 * with title, heading and name, then split at a marker into a head and a tail; the sections are
 * appended to the head in page order and the tail closes the page. The sections are built as
 * strings outside the template, so each function that appends must escape the directory text it
 * writes. Parts that the directory does not hold are left out or replaced by a sentence saying so.
 */
#include "page/as_page.h"

#include <algorithm>
#include <cstdint>
#include <kainjow/mustache.hpp>
#include <optional>

#include "base/asn_text.h"
#include "base/text.h"
#include "page/as_dates.h"
#include "page/as_exchanges.h"
#include "page/as_picture.h"
#include "page/as_tables.h"
#include "page/asn_links.h"
#include "page/cut_text.h"
#include "page/render.h"

namespace tessarin {

// The AS page's template (as_page.html), compiled into the program.
extern const std::string_view AS_PAGE_TEMPLATE;

namespace {

// Bounds on what a directory value can add to the page: the AS's name in
// its title, and its own row, shown column by column.
constexpr size_t kMaxTitleName = 100;
// Further columns are not shown, but append_row_section counts them in a closing line.
constexpr size_t kMaxRowColumns = 100;
constexpr size_t kMaxColumnName = 64;
constexpr size_t kMaxRowValue = 1000;
// What a mistyped address quotes back.
constexpr size_t kMaxQuotedText = 200;

// Both markers include their line feed and are searched for byte by byte, so the template must
// hold each on a line ending exactly like this.
constexpr std::string_view kThemeMarker = "<!--console theme-->\n";
constexpr std::string_view kBodyMarker = "<!--as page body-->\n";

// The console's theme: its stylesheet links and its style element, taken
// from the console page's head, so that both pages wear one theme that is
// written once.
std::string_view console_theme() {
  // Found on the first call and kept. The view points into HTML_TEMPLATE and copies nothing.
  static const std::string_view theme = [] {
    constexpr std::string_view kFirst = "<link rel=\"stylesheet\"";
    constexpr std::string_view kLast = "</style>\n";
    const size_t start = HTML_TEMPLATE.find(kFirst);
    // A failed first search gives npos, and searching from there fails too, so the one test below
    // covers both cases.
    const size_t end = HTML_TEMPLATE.find(kLast, start);
    if (start == std::string_view::npos || end == std::string_view::npos) {
      return std::string_view();
    }
    // Takes everything from the first stylesheet link through the closing style tag. With the link
    // at 400 and the tag at 9000, the length is 9000 + 9 - 400 = 8609.
    return HTML_TEMPLATE.substr(start, end + kLast.size() - start);
  }();
  return theme;
}

// The page around its body: `head` ends where the body's sections go.
struct Shell {
  std::string head;
  std::string tail;
};

Shell render_shell(const std::string& title, const std::string& heading,
                   const std::string& name) {
  // Parsed once, as the console page is (page/render.cc).
  static const kainjow::mustache::mustache parsed = [] {
    kainjow::mustache::mustache template_{std::string(AS_PAGE_TEMPLATE)};
    // Replaces the library's own escaping, so that values in the template are escaped by the same
    // function as elsewhere on the page.
    template_.set_custom_escape(
        [](const std::string& text) { return html_escape(text); });
    return template_;
  }();
  // A copy for this call, so the shared parsed template stays unchanged between pages.
  kainjow::mustache::mustache page = parsed;
  kainjow::mustache::data data;
  data.set("title", title);
  data.set("heading", heading);
  data.set("has_name", !name.empty());
  data.set("name", name);
  std::string shell;
  page.render(data, [&shell](const std::string& piece) { shell += piece; });

  // The theme goes in after rendering, so its text is neither parsed as mustache nor escaped. It
  // also goes in before the body marker is looked up, since the insertion shifts what follows.
  const size_t theme = shell.find(kThemeMarker);
  if (theme != std::string::npos) {
    shell.replace(theme, kThemeMarker.size(), console_theme());
  }
  const size_t body = shell.find(kBodyMarker);
  Shell split;
  // Without a body marker the whole shell becomes the head and the tail stays empty, so sections
  // would land after the template's end.
  if (body == std::string::npos) {
    split.head = std::move(shell);
    return split;
  }
  // The tail is copied out before the shell is cut. With the 20-byte marker at 600, the tail
  // starts at 620 and the head keeps the first 600 bytes; the marker itself is dropped.
  split.tail = shell.substr(body + kBodyMarker.size());
  shell.resize(body);
  split.head = std::move(shell);
  return split;
}

void append_paragraph(std::string& out, std::string_view css_class,
                      std::string_view text) {
  // Lets callers pass a line that may be empty, such as as_dates_line without a date, and get no
  // empty paragraph. The class name is written unescaped, so it must be a literal.
  if (text.empty()) return;
  out += "      <p class=\"";
  out += css_class;
  out += "\">";
  append_html_escaped(out, text);
  out += "</p>\n";
}

std::string counted(uint64_t count, std::string_view singular,
                    std::string_view plural) {
  return grouped_number_text(count) + " " +
         std::string(count == 1 ? singular : plural);
}

// "3 providers · 1,234 customers · 56 peer networks · customer cone of
// 12,345 ASes", under the heading.
void append_summary(std::string& out, const AsProfile& profile) {
  if (!profile.has_links) return;
  // Signed, and clamped to 0 below before the cast: -1 would otherwise become
  // 18446744073709551615.
  const int64_t cone = profile.counts.customer_cone;
  append_paragraph(
      out, "as-summary",
      counted(profile.providers.total, "provider", "providers") + " · " +
          counted(profile.customers.total, "customer", "customers") + " · " +
          counted(profile.peer_networks.total, "peer network",
                  "peer networks") +
          " · customer cone of " +
          counted(static_cast<uint64_t>(cone < 0 ? 0 : cone), "AS", "ASes"));
}

// A value as the results table writes it: number text, "None" for NULL,
// text HTML-escaped; the ASN column's value a link when it names one.
void append_row_value(std::string& out, std::string_view column,
                      const DirectoryValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    const std::optional<uint32_t> asn =
        column == "asn" ? asn_in_text(*text) : std::nullopt;
    if (asn) {
      append_asn_link(out, *asn, *text);
    } else {
      append_cut_html(out, *text, kMaxRowValue);
    }
  } else if (const auto* number = std::get_if<int64_t>(&value)) {
    // The range is checked before the narrowing cast, which would turn 4294967296 into 0 and link
    // to the wrong AS. Numbers outside it are shown without a link.
    if (column == "asn" && *number >= 0 && *number <= int64_t{UINT32_MAX}) {
      append_asn_link(out, static_cast<uint32_t>(*number),
                      number_text(*number));
    } else {
      append_number_text(out, *number);
    }
  } else if (const auto* real = std::get_if<double>(&value)) {
    append_number_text(out, *real);
  } else {
    out += "None";
  }
}

void append_row_section(std::string& out, const AsProfile& profile) {
  out +=
      "    <section class=\"as-section\" id=\"directory-row\">\n"
      "      <h5>Directory row</h5>\n";
  if (!profile.row) {
    append_paragraph(
        out, "as-note",
        "The directory has no row for " + asn_text(profile.asn) + ".");
    out += "    </section>\n";
    return;
  }
  append_paragraph(out, "as-age",
                   as_dates_line("Directory row", profile.ages,
                                 {{"ripe", "RIPE NCC AS names"},
                                  {"peeringdb", "PeeringDB networks", true},
                                  {"iplocation", "ip-location-db ranges"}}));
  const DirectoryRow& row = *profile.row;
  out += "      <dl class=\"as-row\">\n";
  const size_t shown = std::min(row.size(), kMaxRowColumns);
  for (size_t i = 0; i < shown; ++i) {
    // A row longer than the column list gets an empty heading for the surplus values instead of
    // reading past the list's end.
    const std::string_view column =
        i < profile.columns.size() ? profile.columns[i] : std::string_view();
    out += "<div><dt>";
    append_cut_html(out, column, kMaxColumnName);
    out += "</dt><dd>";
    append_row_value(out, column, row[i]);
    out += "</dd></div>\n";
  }
  out += "      </dl>\n";
  // A row of 130 columns shows 100 and then "and 30 more columns".
  if (row.size() > shown) {
    append_paragraph(
        out, "as-more",
        "and " + counted(row.size() - shown, "more column", "more columns"));
  }
  out += "    </section>\n";
}

void append_links_section(std::string& out, const AsProfile& profile) {
  out +=
      "    <section class=\"as-section\" id=\"links\">\n"
      "      <h5>AS relationships</h5>\n";
  if (!profile.has_links) {
    append_paragraph(out, "as-note",
                     "This directory holds no AS relationships; "
                     "tessarin-directory --download adds them.");
    out += "    </section>\n";
    return;
  }
  append_paragraph(
      out, "as-age",
      as_dates_line("AS relationships", profile.ages,
                    {{"relationships", "The CAIDA AS Relationships Dataset"}}));
  append_as_picture(out, profile);
  // Every link, not only those the page lists, as the exports give them.
  const std::string number = std::to_string(profile.asn);
  out +=
      "      <form method=\"POST\" action=\"/export_links_csv\" "
      "class=\"as-exports\">\n"
      "        <input type=\"hidden\" name=\"asn\" value=\"";
  // Decimal digits without a prefix, so the number needs no escaping in this attribute or in the
  // link's path below.
  out += number;
  out +=
      "\">\n"
      "        <button type=\"submit\" class=\"btn btn-primary btn-sm\">"
      "Export Links CSV</button>\n"
      "        <a class=\"asn-link\" href=\"/as_json/";
  out += number;
  out +=
      "\">Every fact as JSON</a>\n"
      "      </form>\n"
      "    </section>\n";
}

}  // namespace

// The name is cut as plain text and escaped later in render_shell, so the cut cannot split an
// entity. Without a name, the title is the ASN alone. The neighbour sections are skipped without
// links, because the links section has already said that there are none.
std::string render_as_page(const AsProfile& profile) {
  const std::string asn = asn_text(profile.asn);
  const std::string name =
      cut_text(column_text(profile, profile.row, "name"), kMaxTitleName);
  Shell shell =
      render_shell(name.empty() ? asn : asn + " — " + name, asn, name);
  std::string page = std::move(shell.head);
  append_summary(page, profile);
  append_row_section(page, profile);
  append_links_section(page, profile);
  if (profile.has_links) append_neighbour_sections(page, profile);
  append_routes_section(page, profile);
  append_exchanges_section(page, profile);
  page += shell.tail;
  return page;
}

std::string render_no_such_as_page(std::string_view text) {
  Shell shell = render_shell("No such AS", "No such AS", "");
  std::string page = std::move(shell.head);
  page +=
      "    <section class=\"as-section\" id=\"no-such-as\">\n"
      "      <p class=\"as-note\" role=\"alert\">\xE2\x80\x9C";
  // The quoted text comes from the request, so ill-formed UTF-8 is repaired before it is cut and
  // escaped.
  append_cut_html(page, repair_utf8(text), kMaxQuotedText);
  page +=
      "\xE2\x80\x9D names no AS: an ASN is a number from 0 to "
      "4294967295, written as 13335, AS13335 or as13335.</p>\n"
      "      <p><a class=\"asn-link\" href=\"/\">Search the "
      "directory</a></p>\n"
      "    </section>\n";
  page += shell.tail;
  return page;
}

}  // namespace tessarin
