#include "page/rpki_words.h"

#include "base/rpki_table.h"
#include "base/text.h"
#include "page/asn_links.h"

namespace tessarin {
namespace {

void append_asn(std::string& out, int64_t asn) {
  append_asn_link(out, static_cast<uint32_t>(asn));
}

// "192.0.2.0/22 up to /24 for AS64496 (ripe)"; without the ASN when the
// sentence has named it already, without the trust anchor when none is
// known.
void append_roa(std::string& out, const Roa& roa, bool with_asn) {
  append_html_escaped(out, roa.prefix);
  out += " up to /";
  append_number_text(out, int64_t{roa.max_length});
  if (with_asn) {
    out += " for ";
    append_asn(out, roa.asn);
  }
  if (!roa.ta.empty()) {
    out += " (";
    append_html_escaped(out, roa.ta);
    out += ")";
  }
}

// The ROAs of `roas` that `keep` admits, at most `most`, separated by "; ",
// then "and N more" for the rest.
template <typename Keep>
void append_roas(std::string& out, const std::vector<Roa>& roas, size_t most,
                 bool with_asn, Keep keep) {
  size_t named = 0;
  size_t more = 0;
  for (const Roa& roa : roas) {
    if (!keep(roa)) continue;
    if (named == most) {
      ++more;
      continue;
    }
    if (named > 0) out += "; ";
    append_roa(out, roa, with_asn);
    ++named;
  }
  if (more > 0) out += "; and " + grouped_number_text(more) + " more";
}

}  // namespace

void append_rpki_state(std::string& out, const AnnouncedRoute& route,
                       const RouteOrigin& origin) {
  const std::optional<RpkiState> state = rpki_state_of(origin.rpki);
  if (!state) return;
  switch (*state) {
    case RpkiState::kValid:
      out += "RPKI valid";
      return;
    case RpkiState::kNotFound:
      out += "RPKI not found";
      return;
    case RpkiState::kInvalidLength: {
      // The origin is authorised, but not for a prefix this long: the ROAs
      // that name it say how long it may be.
      size_t naming = 0;
      for (const Roa& roa : route.roas) naming += roa.asn == origin.origin;
      out += "RPKI invalid: longer than ";
      append_asn(out, origin.origin);
      out += naming == 1 ? "&#39;s ROA allows (" : "&#39;s ROAs allow (";
      append_roas(out, route.roas, kMaxRoasPerRoute, false,
                  [&](const Roa& roa) { return roa.asn == origin.origin; });
      out += ")";
      return;
    }
    case RpkiState::kInvalidOrigin:
      out += "RPKI invalid: ";
      append_asn(out, origin.origin);
      out += " is not authorised (ROAs: ";
      append_roas(out, route.roas, kMaxRoasPerRoute, true,
                  [](const Roa&) { return true; });
      out += ")";
      return;
  }
}

void append_term_roas(std::string& out, const std::vector<Roa>& roas) {
  if (roas.empty()) {
    out += "no ROA covers it";
    return;
  }
  out += roas.size() == 1 ? "ROA covering it: " : "ROAs covering it: ";
  append_roas(out, roas, kMaxRoasPerTerm, true,
              [](const Roa&) { return true; });
}

}  // namespace tessarin
