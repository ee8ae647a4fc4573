#include "server/handlers/address_pages.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/search_fields.h"
#include "base/text.h"
#include "lookups/address_records.h"
#include "lookups/address_search.h"
#include "lookups/address_walk.h"
#include "page/address_lines.h"
#include "page/exchange_lines.h"
#include "page/render.h"
#include "page/route_lines.h"
#include "page/source_dates.h"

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

// Each origin's directory row as the end of its records, encoded once: the
// same few origins recur throughout a wide prefix. Held for the whole
// export, so bounded by the origins the directory routes, not by the size
// of the export.
class RowTails {
 public:
  explicit RowTails(AddressWalk& walk) : walk_(walk) {}
  const std::string& of(int64_t origin) {
    auto [it, added] = tails_.try_emplace(origin);
    if (added) append_origin_tail(it->second, walk_.origin_row(origin));
    return it->second;
  }

 private:
  AddressWalk& walk_;
  std::unordered_map<int64_t, std::string> tails_;
};

void write_address_csv(AddressWalk& walk, const std::vector<AddressTerm>& terms,
                       BodySink& sink) {
  std::string& out = sink.text();
  append_address_header(out, walk.columns());
  RowTails tails(walk);
  const std::string no_member = empty_tail(walk.columns().size());
  for (const AddressTerm& term : terms) {
    // The LANs go first: an exchange's address is first of all its
    // member's, whatever route covers the LAN.
    const size_t lans = walk.walk_lans(
        term.prefix, [&](const PeeringLan& lan, const ExchangePort* port) {
          append_lan_record(out, term.text, lan.prefix, lan.exchange.name,
                            port ? tails.of(port->asn) : no_member);
          sink.pass_on();
        });
    const size_t routes =
        walk.walk(term.prefix, [&](const AnnouncedRoute& route) {
          for (const RouteOrigin& origin : route.origins) {
            append_route_record(out, term.text, route.prefix, origin.peers,
                                origin.rpki, tails.of(origin.origin));
          }
          sink.pass_on();
        });
    // A term nothing touches still gets its record, so that the file
    // accounts for every term asked about.
    if (lans + routes == 0) {
      append_untouched_record(out, term.text, walk.columns().size());
      sink.pass_on();
    }
  }
}

}  // namespace

std::string address_search_page(const Settings& settings,
                                std::string_view term_list) {
  const AddressTerms read = read_address_terms(term_list);
  if (!read.refusal.empty()) return notice_page(term_list, read.refusal);
  const AddressSearch search =
      search_addresses(read.terms, kMaxListedRoutes, settings.db_file);
  if (!search.has_routes) return notice_page(term_list, kNoRoutesMessage);

  std::vector<std::string> lines;
  lines.reserve(search.terms.size());
  for (const TermRoutes& term : search.terms) {
    lines.push_back(
        route_line(term, search.has_vrps, exchange_words(term, search)));
  }
  std::string note;
  if (search.routes_left_out) note = kRoutesLeftOutNote;
  if (search.lans_left_out) {
    if (!note.empty()) note += ' ';
    note += kLansLeftOutNote;
  }
  std::string rows;
  for (const DirectoryRow& row : search.origin_rows.rows) {
    append_result_row(rows, row);
  }
  return page_with(
      term_list,
      address_lines_html(lines, note,
                         address_dates_html(search.ages, search.has_vrps,
                                            search.has_exchanges)),
      rows, search.origin_rows.rows.size());
}

AddressExport address_search_export(const Settings& settings,
                                    std::string_view term_list) {
  AddressExport exported;
  AddressTerms read = read_address_terms(term_list);
  if (!read.refusal.empty()) {
    exported.page = notice_page(term_list, read.refusal);
    return exported;
  }
  // Opened here, so that a directory without routes still gets the page
  // that says so, and a broken one the diagnostic page; the writer then
  // carries on with this connection and its read transaction, on its own
  // thread, and closes them when it ends or its client goes away.
  auto walk = std::make_shared<AddressWalk>(settings.db_file);
  if (!walk->has_routes()) {
    exported.page = notice_page(term_list, kNoRoutesMessage);
    return exported;
  }
  exported.write_csv = [walk, terms = std::move(read.terms)](BodySink& sink) {
    write_address_csv(*walk, terms, sink);
  };
  return exported;
}

}  // namespace tessarin
