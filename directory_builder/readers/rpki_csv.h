// An RPKI validator's VRPs as CSV, under a header that names the columns:
// Routinator's `csv` ("ASN,IP Prefix,Max Length,Trust Anchor", then
// "AS13335,1.0.0.0/24,24,apnic"), `csvcompat` (every field quoted, the ASN
// without "AS"), `csvext` ("URI,ASN,IP Prefix,Max Length,Not Before,Not
// After": no trust anchor), and rpki-client's `-c` (the csv form with
// "Expires" after the trust anchor).
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_RPKI_CSV_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_RPKI_CSV_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// True when `line` is such a header: CSV fields (quoted or not) among which
// "ASN", "IP Prefix" and "Max Length", in any letter case.
bool looks_like_vrp_csv_header(std::string_view line);

// Reads every line of `file` into `sink`: the first line that holds
// anything is the header, each later one a VRP, its trust anchor "" when the
// header has no "Trust Anchor"; a rejection for a line whose quotes do not
// close, that lacks a column, or whose fields vrp_from_fields refuses.
// Blank lines are skipped. Throws SourceError naming `label` when the first
// line is not such a header, or when reading fails.
void read_rpki_csv(std::FILE* file, const std::string& label, VrpSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_RPKI_CSV_H_
