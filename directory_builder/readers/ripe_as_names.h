// RIPE NCC's list of AS names (https://ftp.ripe.net/ripe/asnames/asn.txt):
// one line per ASN, "13335 CLOUDFLARENET - Cloudflare, Inc., US".
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_RIPE_AS_NAMES_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_RIPE_AS_NAMES_H_

#include <cstdio>
#include <string>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// Reads every line of `file` into `sink`: a record with the name (handle and
// description as written) and the country, or a record marked unallocated
// for names written between hyphens ("-Reserved AS-"). Blank lines and lines
// starting with "#" are skipped; malformed lines are rejected. Throws
// SourceError naming `label` when reading fails.
void read_ripe_as_names(std::FILE* file, const std::string& label,
                        RecordSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_RIPE_AS_NAMES_H_
