#include "page/as_exchanges.h"

#include <string_view>

#include "base/asn_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "page/as_dates.h"
#include "page/as_tables.h"
#include "page/cut_text.h"
#include "page/exchange_words.h"

namespace tessarin {
namespace {

// PeeringDB keeps names within 64 characters, cities within 192 and
// countries to two letters, and addresses are at most 45; these bound what
// any directory could put there, so that a thousand rows stay small beside
// the page's 10 MB.
constexpr size_t kMaxExchangeName = 100;
constexpr size_t kMaxCity = 64;
constexpr size_t kMaxCountry = 16;
constexpr size_t kMaxAddress = 64;

constexpr std::string_view kHeaderCells =
    "<th>Exchange</th><th>City</th><th>Country</th><th>Address</th>"
    "<th class=\"text-end\">Speed</th><th>Route-server peering</th>";

// The exchanges' texts are read as stored, not checked as directory rows
// are: a page shows ill-formed UTF-8 repaired rather than passing it on.
void append_cell_text(std::string& out, std::string_view text, size_t most) {
  if (is_valid_utf8(text)) {
    append_cut_html(out, text, most);
  } else {
    append_cut_html(out, repair_utf8(text), most);
  }
}

void append_port_row(std::string& out, const AsPort& listed) {
  const Exchange& exchange = listed.exchange;
  const ExchangePort& port = listed.port;
  out += port.operational ? "<tr><td>" : "<tr class=\"as-port-down\"><td>";
  append_cell_text(out, exchange.name, kMaxExchangeName);
  out += "</td><td>";
  append_cell_text(out, exchange.city, kMaxCity);
  out += "</td><td>";
  append_cell_text(out, exchange.country, kMaxCountry);
  out += "</td><td>";
  append_cell_text(out, port.address, kMaxAddress);
  // Still a port, and still listed: PeeringDB keeps ports that are being
  // set up or taken down.
  if (!port.operational) {
    out += " <span class=\"as-port-state\">not operational</span>";
  }
  out += "</td><td class=\"text-end\">";
  out += port_speed_text(port.speed);
  out += "</td><td>";
  out += port.route_server ? "yes" : "no";
  out += "</td></tr>\n";
}

std::string counted(uint64_t count, std::string_view singular,
                    std::string_view plural) {
  return grouped_number_text(count) + " " +
         std::string(count == 1 ? singular : plural);
}

}  // namespace

void append_exchanges_section(std::string& out, const AsProfile& profile) {
  if (!profile.has_exchanges) return;
  const PortCounts& counts = profile.port_counts;
  out += "    <section class=\"as-section\" id=\"exchanges\">\n";
  append_heading(out, "Internet exchanges", counts.exchanges);
  append_age(out, as_dates_line("Internet exchanges", profile.ages,
                                {{"peeringdb-netixlan", "PeeringDB ports"}}));
  if (profile.ports.empty()) {
    append_note(out, "PeeringDB lists no Internet exchange port of " +
                         asn_text(profile.asn) + ".");
    out += "    </section>\n";
    return;
  }
  out += "      <p class=\"as-more\">";
  out += counted(counts.ports, "port", "ports");
  out += " at ";
  out += counted(counts.exchanges, "exchange", "exchanges");
  out += "</p>\n";
  append_table_head(out, "exchanges", kHeaderCells);
  for (const AsPort& port : profile.ports) append_port_row(out, port);
  out += kTableTail;
  const uint64_t listed = profile.ports.size();
  append_more(out, counts.ports > listed ? counts.ports - listed : 0, "port",
              "ports");
  out += "    </section>\n";
}

}  // namespace tessarin
