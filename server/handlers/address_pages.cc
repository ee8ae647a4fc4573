#include "server/handlers/address_pages.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "base/csv.h"
#include "base/search_fields.h"
#include "base/text.h"
#include "lookups/address_search.h"
#include "page/address_lines.h"
#include "page/render.h"
#include "server/handlers/route_lines.h"

namespace tessarin {
namespace {

// The page with `match_lines` above a table of `rows` (HTML, possibly none).
std::string page_with(std::string_view term_list, std::string_view match_lines,
                      std::string_view rows, size_t row_count) {
  PageInputs inputs;
  inputs.has_results = true;
  inputs.search_term = term_list;
  inputs.search_by = kAddressSearchField;
  inputs.match_lines = match_lines;
  inputs.result_rows = rows;
  inputs.row_count = row_count;
  return render_page(inputs);
}

std::string notice_page(std::string_view term_list, std::string_view message) {
  return page_with(term_list, address_notice_html(message), "", 0);
}

void append_record(std::string& out, const std::string& term,
                   const AnnouncedRoute* route, const RouteOrigin* origin,
                   const DirectoryRow& row) {
  append_csv_field(out, term);
  out += ',';
  if (route != nullptr) append_csv_field(out, route->prefix);
  out += ',';
  if (origin != nullptr) append_number_text(out, origin->peers);
  for (const DirectoryValue& value : row) {
    out += ',';
    append_csv_value(out, value);
  }
  out += "\r\n";
}

void append_route_records(std::string& out, const AddressSearch& search,
                          const std::string& term,
                          const AnnouncedRoute& route) {
  for (const RouteOrigin& origin : route.origins) {
    append_record(out, term, &route, &origin,
                  origin_row(search, origin.origin));
  }
}

}  // namespace

std::string address_search_page(const Settings& settings,
                                std::string_view term_list) {
  const AddressTerms read = read_address_terms(term_list);
  if (!read.refusal.empty()) return notice_page(term_list, read.refusal);
  const AddressSearch search =
      search_addresses(read.terms, kMaxMoreSpecifics, settings.db_file);
  if (!search.has_routes) return notice_page(term_list, kNoRoutesMessage);

  std::vector<std::string> lines;
  lines.reserve(search.terms.size());
  for (const TermRoutes& term : search.terms) {
    lines.push_back(route_line(term));
  }
  std::string rows;
  for (const DirectoryRow& row : search.origin_rows.rows) {
    append_result_row(rows, row);
  }
  return page_with(term_list, address_lines_html(lines), rows,
                   search.origin_rows.rows.size());
}

AddressExport address_search_export(const Settings& settings,
                                    std::string_view term_list) {
  AddressExport exported;
  const AddressTerms read = read_address_terms(term_list);
  if (!read.refusal.empty()) {
    exported.body = notice_page(term_list, read.refusal);
    return exported;
  }
  const AddressSearch search = search_addresses(
      read.terms, std::numeric_limits<size_t>::max(), settings.db_file);
  if (!search.has_routes) {
    exported.body = notice_page(term_list, kNoRoutesMessage);
    return exported;
  }

  std::string& out = exported.body;
  out += "query,prefix,peers";
  for (const std::string& column : search.origin_rows.columns) {
    out += ',';
    append_csv_field(out, column);
  }
  out += "\r\n";
  // A term no route touches still gets its record, so that the file
  // accounts for every term asked about.
  const DirectoryRow no_row(search.origin_rows.columns.size());
  for (const TermRoutes& term : search.terms) {
    const TermMatch& match = term.match;
    if (!match.covering && match.more_specifics.empty()) {
      append_record(out, term.term->text, nullptr, nullptr, no_row);
      continue;
    }
    if (match.covering) {
      append_route_records(out, search, term.term->text, *match.covering);
    }
    for (const AnnouncedRoute& route : match.more_specifics) {
      append_route_records(out, search, term.term->text, route);
    }
  }
  exported.is_csv = true;
  return exported;
}

}  // namespace tessarin
