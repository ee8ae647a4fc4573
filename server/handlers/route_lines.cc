#include "server/handlers/route_lines.h"

#include "base/asn_text.h"
#include "base/text.h"

namespace tessarin {
namespace {

void append_peers(std::string& out, int64_t peers) {
  out += "seen by ";
  append_number_text(out, peers);
  out += peers == 1 ? " peer" : " peers";
}

// "192.0.2.0/24, origin AS64496, seen by 120 peers", or with several
// origins "..., origins AS64496 (seen by 120 peers), AS64497 (...)".
void append_route(std::string& out, const AnnouncedRoute& route) {
  out += route.prefix;
  if (route.origins.size() == 1) {
    out += ", origin ";
    out += asn_text(static_cast<uint64_t>(route.origins[0].origin));
    out += ", ";
    append_peers(out, route.origins[0].peers);
    return;
  }
  out += ", origins ";
  for (size_t i = 0; i < route.origins.size(); ++i) {
    if (i > 0) out += ", ";
    out += asn_text(static_cast<uint64_t>(route.origins[i].origin));
    out += " (";
    append_peers(out, route.origins[i].peers);
    out += ")";
  }
}

void append_more_specifics(std::string& out, const TermMatch& match) {
  const size_t listed = match.more_specifics.size();
  const size_t total = listed + match.more_specifics_left_out;
  if (total == 0) {
    out += "; no more specific visible route inside it";
    return;
  }
  out += "; ";
  out += grouped_number_text(total);
  out += total == 1 ? " more specific route" : " more specific routes";
  if (listed == 0) {
    out += ", not listed: the page's limit was reached before this term";
    return;
  }
  if (match.more_specifics_left_out > 0) {
    out += " (the first " + grouped_number_text(listed) + " listed, " +
           grouped_number_text(match.more_specifics_left_out) + " left out)";
  }
  out += ": ";
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) out += "; ";
    append_route(out, match.more_specifics[i]);
  }
}

}  // namespace

std::string route_line(const TermRoutes& term) {
  const TermMatch& match = term.match;
  std::string line = term.term->text + ": ";
  if (term.term->prefix.is_address) {
    if (match.covering) {
      append_route(line, *match.covering);
    } else {
      line += "no visible route covers it";
    }
    return line;
  }
  if (match.covering) {
    line += "covered by ";
    append_route(line, *match.covering);
  } else {
    line += "no visible route covers it whole";
  }
  append_more_specifics(line, match);
  return line;
}

}  // namespace tessarin
