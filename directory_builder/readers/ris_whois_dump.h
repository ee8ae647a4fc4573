// RIPE NCC RIS's routing snapshot (https://www.ris.ripe.net/dumps/
// riswhoisdump.IPv4.gz and riswhoisdump.IPv6.gz): "%" comment lines, then
// one line per route and origin, "origin<TAB>prefix<TAB>peers", e.g.
// "13335\t1.1.1.0/24\t350"; the origin may be an AS set, "{64496,64497}".
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_RIS_WHOIS_DUMP_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_RIS_WHOIS_DUMP_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// True when `line` has the shape of a route line (an origin or AS set, an
// address with a length, a number, separated by tabs), so that a snapshot
// without its comments is still recognised.
bool looks_like_route_line(std::string_view line);

// Reads every line of `file`, gzip-compressed or plain, streaming, into
// `sink`: a route for each line with one origin and at least kVisiblePeers
// peers; a skip for AS-set origins and fewer peers; a rejection for a
// malformed line. Blank lines and lines starting with "%" are skipped.
// Throws SourceError naming `label` when reading or decompressing fails.
void read_ris_whois_dump(std::FILE* file, const std::string& label,
                         RouteSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_RIS_WHOIS_DUMP_H_
