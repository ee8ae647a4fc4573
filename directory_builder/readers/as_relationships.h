// CAIDA's inferred AS relationships (https://publicdata.caida.org/datasets/
// as-relationships/, "YYYYMM01.as-rel2.txt.bz2" and the older ".as-rel"):
// "#" comment lines, then one line per link, "<provider>|<customer>|-1" or
// "<peer>|<peer>|0", serial-2 files adding a fourth field that says how the
// link was seen ("bgp", "mlp", "bgp,mlp").
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_AS_RELATIONSHIPS_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_AS_RELATIONSHIPS_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// True when `line` has the shape of a link line (two numbers and a
// relation, which may be signed, separated by "|", and maybe a fourth
// field), so that a file is recognised by its content.
bool looks_like_relationship_line(std::string_view line);

// Reads every line of `file`, plain, gzip- or bzip2-compressed, streaming,
// into `sink`: a link for each well-formed line; a rejection for a line with
// other than 3 or 4 fields, a number that is not a 32-bit ASN, a relation
// other than -1 and 0, or an AS linked to itself. Blank lines and lines
// starting with "#" are skipped. Throws SourceError naming `label` and the
// place when reading or decompressing fails, a compressed stream is cut
// short, a last line without its line end is no link (a cut file), or the
// first line that is not a comment is no link (another kind of file).
void read_as_relationships(std::FILE* file, const std::string& label,
                           LinkSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_AS_RELATIONSHIPS_H_
