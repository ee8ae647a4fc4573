/*
 * Writes one HTML line per search term. route_line sets the order: the term, the peering LAN
 * words, the covering route, the routes inside a prefix, then the ROAs. The helpers append to the
 * same string, and a route is worded the same way whether it covers the term or lies inside it.
 * append_limited_count is shared with the peering LAN words, so both lists report what the page's
 * limit left out in the same form.
 */
#include "page/route_lines.h"

#include "base/text.h"
#include "page/asn_links.h"
#include "page/rpki_words.h"

namespace tessarin {
namespace {

void append_peers(std::string& out, int64_t peers) {
  out += "seen by ";
  append_number_text(out, peers);
  out += peers == 1 ? " peer" : " peers";
}

// The peers and, in a directory with VRPs, the state: "seen by 120 peers,
// RPKI valid".
void append_origin_facts(std::string& out, const AnnouncedRoute& route,
                         const RouteOrigin& origin) {
  append_peers(out, origin.peers);
  // Without a recorded state the facts end after the peer count, before the comma that would
  // introduce it.
  if (origin.rpki.empty()) return;
  out += ", ";
  append_rpki_state(out, route, origin);
}

// "192.0.2.0/24, origin AS64496, seen by 120 peers", or with several
// origins "..., origins AS64496 (seen by 120 peers), AS64497 (...)".
void append_route(std::string& out, const AnnouncedRoute& route) {
  append_html_escaped(out, route.prefix);
  if (route.origins.size() == 1) {
    out += ", origin ";
    append_asn_link(out, static_cast<uint32_t>(route.origins[0].origin));
    out += ", ";
    append_origin_facts(out, route, route.origins[0]);
    return;
  }
  // Each origin's facts can contain commas of their own, so parentheses tie them to the right ASN.
  out += ", origins ";
  for (size_t i = 0; i < route.origins.size(); ++i) {
    if (i > 0) out += ", ";
    append_asn_link(out, static_cast<uint32_t>(route.origins[i].origin));
    out += " (";
    append_origin_facts(out, route, route.origins[i]);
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
  // The count covers listed and left-out routes together; when none is listed, its text already
  // says why and no list may follow.
  if (!append_limited_count(out, listed, match.more_specifics_left_out,
                            "more specific route", "more specific routes",
                            "listed")) {
    return;
  }
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) out += "; ";
    append_route(out, match.more_specifics[i]);
  }
}

}  // namespace

bool append_limited_count(std::string& out, size_t listed, size_t left_out,
                          std::string_view singular, std::string_view plural,
                          std::string_view verb) {
  const size_t total = listed + left_out;
  out += grouped_number_text(total);
  out += ' ';
  out += total == 1 ? singular : plural;
  // With `listed` 0 and `left_out` 3 the text reads "3 more specific routes, not listed: ..." and
  // has no closing colon, which is why the caller must stop at false.
  if (listed == 0) {
    out += ", not ";
    out += verb;
    out += ": the page&#39;s limit was reached before this term";
    return false;
  }
  if (left_out > 0) {
    // With `listed` 10 and `left_out` 5 the total is 15: "15 more specific routes (the first 10
    // listed, 5 left out): ".
    out += " (the first " + grouped_number_text(listed) + " ";
    out += verb;
    out += ", " + grouped_number_text(left_out) + " left out)";
  }
  out += ": ";
  return true;
}

std::string route_line(const TermRoutes& term, bool has_vrps,
                       std::string_view exchange_html) {
  const TermMatch& match = term.match;
  std::string line = html_escape(term.term->text);
  line += ": ";
  // This is already HTML and ends with its own separator; escaping it here would show its links as
  // markup.
  line += exchange_html;
  if (term.term->prefix.is_address) {
    if (match.covering) {
      append_route(line, *match.covering);
    } else {
      line += "no visible route covers it";
    }
  } else {
    if (match.covering) {
      line += "covered by ";
      append_route(line, *match.covering);
    } else {
      line += "no visible route covers it whole";
    }
    append_more_specifics(line, match);
  }
  // What may announce it, whether or not anyone does.
  if (has_vrps) {
    line += "; ";
    append_term_roas(line, term.roas);
  }
  return line;
}

}  // namespace tessarin
