/*
 * Writes the neighbour and routes sections of an AS's page as HTML, each function appending to the
 * one string the caller passes in. The providers, customers and peer networks go through a single
 * section writer driven by a table of relations, while the routes section branches on what the
 * directory holds. Both are put together from the same small pieces, some of which leave tags
 * open: a table head must be followed by its rows and then kTableTail. Text from directory rows is
 * cut and escaped on its way out, whereas headings, ids and header cells are added as they stand.
 */
#include "page/as_tables.h"

#include <algorithm>
#include <cstdint>

#include "base/asn_text.h"
#include "base/rpki_table.h"
#include "base/text.h"
#include "page/as_dates.h"
#include "page/asn_links.h"
#include "page/cut_text.h"

namespace tessarin {
namespace {

// Route prefixes and states are short; these bound what a hostile
// directory could put there.
constexpr size_t kMaxPrefixText = 64;
constexpr size_t kMaxStateText = 32;

// One neighbour section described as data. `list` is a pointer to member, so the same code can
// read any of the profile's three lists; `id` becomes the section's anchor and, with "-table"
// added, the id of its table.
struct Relation {
  NeighbourList AsProfile::*list;
  std::string_view id;
  std::string_view heading;
  std::string_view singular;
  std::string_view plural;
};
// The sections appear on the page in this order. The id "peer-networks" is also the target of the
// "#peer-networks" link in the picture (page/as_picture.cc), so the two must change together.
constexpr Relation kRelations[] = {
    {&AsProfile::providers, "providers", "Providers", "provider", "providers"},
    {&AsProfile::customers, "customers", "Customers", "customer", "customers"},
    {&AsProfile::peer_networks, "peer-networks", "Peer networks",
     "peer network", "peer networks"},
};

// Negative values count as 0: cast directly, -1 would be printed as 18,446,744,073,709,551,615.
uint64_t count_of(int64_t value) {
  return static_cast<uint64_t>(std::max<int64_t>(value, 0));
}

void append_neighbour_row(std::string& out, const AsProfile& profile,
                          const Neighbour& neighbour) {
  out += "<tr><td>";
  append_asn_link(out, neighbour.asn);
  out += "</td><td>";
  append_cut_html(out, column_text(profile, neighbour.row, "name"),
                  kMaxNeighbourText);
  out += "</td><td>";
  append_cut_html(out, column_text(profile, neighbour.row, "location"),
                  kMaxNeighbourText);
  out += "</td><td class=\"text-end\">";
  out += grouped_number_text(count_of(neighbour.customer_cone));
  out += "</td></tr>\n";
}

void append_neighbour_section(std::string& out, const AsProfile& profile,
                              const Relation& relation) {
  // Applies the pointer to member to this profile; the reference avoids copying the list.
  const NeighbourList& list = profile.*relation.list;
  out += "    <section class=\"as-section\" id=\"";
  out += relation.id;
  out += "\">\n";
  append_heading(out, relation.heading, list.total);
  if (list.listed.empty()) {
    append_note(out, asn_text(profile.asn) + " has no " +
                         std::string(relation.plural) + ".");
  } else {
    append_table_head(out, relation.id,
                      "<th>ASN</th><th>Name</th><th>Location</th>"
                      "<th class=\"text-end\">Customer cone</th>");
    for (const Neighbour& neighbour : list.listed) {
      append_neighbour_row(out, profile, neighbour);
    }
    out += kTableTail;
  }
  // Both numbers are unsigned, so the comparison comes before the subtraction: a total of 25 with
  // 20 listed gives "and 5 more", and a total below the listed count gives 0, hence no line,
  // instead of wrapping round to a huge number.
  const uint64_t listed = list.listed.size();
  append_more(out, list.total > listed ? list.total - listed : 0,
              relation.singular, relation.plural);
  out += "    </section>\n";
}

// A route's state as a reader says it, with the class that colours it.
void append_rpki_cell(std::string& out, std::string_view state_text) {
  // Text that names no known state is shown as it is, cut to 32 code points and escaped, without a
  // colour class.
  const std::optional<RpkiState> state = rpki_state_of(state_text);
  if (!state) {
    append_cut_html(out, state_text, kMaxStateText);
    return;
  }
  // There is no default case: a state added to RpkiState needs its own case here, or its cell
  // stays empty.
  switch (*state) {
    case RpkiState::kValid:
      out += "<span class=\"rpki-valid\">valid</span>";
      return;
    case RpkiState::kInvalidLength:
      out += "<span class=\"rpki-invalid\">invalid (length)</span>";
      return;
    case RpkiState::kInvalidOrigin:
      out += "<span class=\"rpki-invalid\">invalid (origin)</span>";
      return;
    case RpkiState::kNotFound:
      out += "<span class=\"rpki-not-found\">not found</span>";
      return;
  }
}

}  // namespace

// `heading` is not escaped, so callers must pass text that is already valid mark-up, as the
// literals here are.
void append_heading(std::string& out, std::string_view heading,
                    uint64_t count) {
  out += "      <h5>";
  out += heading;
  out += " <span class=\"as-count\">";
  out += grouped_number_text(count);
  out += "</span></h5>\n";
}

void append_more(std::string& out, uint64_t more, std::string_view singular,
                 std::string_view plural) {
  if (more == 0) return;
  out += "      <p class=\"as-more\">and ";
  out += grouped_number_text(more);
  out += " more ";
  out += more == 1 ? singular : plural;
  out += "</p>\n";
}

void append_note(std::string& out, std::string_view text) {
  out += "      <p class=\"as-note\">";
  append_html_escaped(out, text);
  out += "</p>\n";
}

void append_table_head(std::string& out, std::string_view id,
                       std::string_view header_cells) {
  // Neither `id` nor `header_cells` is escaped. The div, table and tbody stay open for the
  // caller's rows, each of which must have as many cells as the header.
  out +=
      "      <div class=\"table-responsive\">\n"
      "        <table class=\"table table-borderless as-table\" id=\"";
  out += id;
  out += "-table\">\n          <thead><tr>";
  out += header_cells;
  out += "</tr></thead>\n          <tbody>\n";
}

void append_age(std::string& out, const std::string& sentence) {
  if (sentence.empty()) return;
  out += "      <p class=\"as-age\">";
  append_html_escaped(out, sentence);
  out += "</p>\n";
}

std::string_view column_text(const AsProfile& profile,
                             const std::optional<DirectoryRow>& row,
                             std::string_view column) {
  // A neighbour or AS without a directory row yields an empty text, which leaves a blank cell in a
  // table and a dash in the picture.
  if (!row) return {};
  // Passing the columns and the row itself selects another overload, so this call does not
  // recurse.
  return tessarin::column_text(profile.columns, *row, column);
}

void append_neighbour_sections(std::string& out, const AsProfile& profile) {
  for (const Relation& relation : kRelations) {
    append_neighbour_section(out, profile, relation);
  }
}

void append_routes_section(std::string& out, const AsProfile& profile) {
  out += "    <section class=\"as-section\" id=\"routes\">\n";
  // The section keeps its id even without routes, but its heading carries no count, since 0 would
  // read as a known number. This branch returns early and so has to close the section itself.
  if (!profile.has_routes) {
    out += "      <h5>Routes</h5>\n";
    append_note(out,
                "This directory holds no routes; tessarin-directory "
                "--download adds them.");
    out += "    </section>\n";
    return;
  }
  append_heading(out, "Routes", profile.routes_total);
  append_age(out, as_dates_line("Routes", profile.ages,
                                {{"ris", "RIS routing snapshot"}}));
  // has_vrps is tested again for the header and for each row below; the three must agree, or the
  // rows would not line up with the header's two or three columns.
  if (profile.has_vrps) {
    append_age(out, as_dates_line("RPKI", profile.ages,
                                  {{"rpki", "validated ROA payloads"}}));
  } else {
    append_note(out,
                "This directory holds no VRPs, so its routes carry no RPKI "
                "state; tessarin-directory --download adds them.");
  }
  if (profile.routes.empty()) {
    append_note(out, "The routing snapshot holds no route from " +
                         asn_text(profile.asn) + ".");
  } else {
    append_table_head(out, "routes",
                      profile.has_vrps
                          ? "<th>Prefix</th><th class=\"text-end\">RIS "
                            "peers</th><th>RPKI state</th>"
                          : "<th>Prefix</th><th class=\"text-end\">RIS "
                            "peers</th>");
    for (const AsRoute& route : profile.routes) {
      out += "<tr><td>";
      append_cut_html(out, route.prefix, kMaxPrefixText);
      out += "</td><td class=\"text-end\">";
      out += grouped_number_text(count_of(route.peers));
      if (profile.has_vrps) {
        out += "</td><td>";
        append_rpki_cell(out, route.rpki);
      }
      out += "</td></tr>\n";
    }
    out += kTableTail;
  }
  // Guarded against wrapping in the same way as the neighbours' count.
  const uint64_t listed = profile.routes.size();
  append_more(out,
              profile.routes_total > listed ? profile.routes_total - listed : 0,
              "route", "routes");
  out += "    </section>\n";
}

}  // namespace tessarin
