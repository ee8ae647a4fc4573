// The request handlers, one per endpoint.
#ifndef TESSARIN_SERVER_HANDLERS_HANDLERS_H_
#define TESSARIN_SERVER_HANDLERS_HANDLERS_H_

#include "server/handlers/handler.h"

namespace tessarin {

// "/": the console page; a POST searches the directory with the form's
// `search_term` (trimmed) and `search_by` (default "ASN"). Directory
// failures propagate.
Answer home(const Settings& settings, const Call& call);

// "/ranges/<asn>": the prefixes of the path's ASN (used unchanged) as a bare
// HTML fragment. A failed lookup reads as an empty list.
Answer show_ranges(const Settings& settings, const Call& call);

// "/ranges_json/<asn>": {"asn": ..., "prefixes": [...]} indented by two
// spaces, ASCII only, ending in a line feed.
Answer ranges_json(const Settings& settings, const Call& call);

// "/export_csv": the search of the posted `search_term` and `search_by` as
// "asn_results.csv". Directory failures propagate.
Answer export_csv(const Settings& settings, const Call& call);

// "/export_ranges_csv": the prefixes of the posted `asn` ("AS" put in front
// of a bare number) as "<asn>_prefixes.csv". Fails when the ASN cannot be
// written into the Content-Disposition header.
Answer export_ranges_csv(const Settings& settings, const Call& call);

// "/as/<asn>": the AS page of the path's ASN (page/asn_links.h reads it:
// "13335", "AS13335", "as13335"), for any AS, in a table or not; a path
// that names no ASN gets 404 and the page saying so. Directory failures
// propagate.
Answer as_page(const Settings& settings, const Call& call);

// "/as_json/<asn>": the same facts as one JSON document, every neighbour
// and route, written while it is sent (page/as_answers.h gives its
// layout); a path that names no ASN gets 404 and a line of plain text.
Answer as_json(const Settings& settings, const Call& call);

// "/export_links_csv": every link of the AS of the posted `asn` as
// "AS<n>_links.csv" (page/as_answers.h gives its records), written while
// it is sent; a missing `asn`, or one that names no ASN, gets 400 and a
// line of plain text saying so.
Answer export_links_csv(const Settings& settings, const Call& call);

// "/assets/<folder>/<file>": the file of page/asset_files.h at that path,
// with its media type, a strong ETag of its SHA-256 and a year's immutable
// caching; 304 with no content when If-None-Match names the ETag, 404 and
// the standard page for a path that names no file.
Answer asset_file(const Settings& settings, const Call& call);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_HANDLERS_H_
