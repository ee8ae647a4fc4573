// The source files of a build: their formats' names, recognising a format by
// content, and handing an opened source to the reader for its format.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_SOURCES_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_SOURCES_H_

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// The format's name on the command line: "ripe", "peeringdb",
// "iplocation", "ris", "rpki", "relationships", "peeringdb-exchanges" or
// "peeringdb-dump".
std::string_view format_name(SourceFormat format);
// The format a command-line name stands for; nullopt for any other name.
std::optional<SourceFormat> format_from_name(std::string_view name);

// The format whose shape the first bytes of a file (`head`) have: JSON with
// a "roas" list, or CSV under a header "ASN,IP Prefix,Max Length,..." for
// VRPs; JSON whose first member is an object for a whole PeeringDB dump;
// JSON whose first record is an exchange object for PeeringDB's exchange
// listings (peeringdb_exchanges.h); other JSON for PeeringDB's networks; "%"
// comments or "origin<TAB>prefix<TAB>peers" lines for the RIS routing snapshot;
// "start,end,ASN," lines for ip-location-db; "ASN|ASN|-1" or "ASN|ASN|0" lines
// (after "#" comments) for CAIDA's AS relationships; "ASN name" lines for RIPE.
// nullopt when it is none of them.
std::optional<SourceFormat> detect_format(std::string_view head);

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// A source opened and identified, positioned at its start.
struct OpenedSource {
  File file;
  SourceFormat format;
};

// Opens `path` and identifies its format, or takes `format` when given; a
// gzip- or bzip2-compressed file is identified by the text it holds. Throws
// SourceError naming the file when it cannot be opened or read, is
// compressed but neither a routing snapshot (gzip) nor AS relationships
// (gzip or bzip2), or cannot be identified (a pipe cannot be looked into
// first, so it needs `format`).
OpenedSource open_source(const std::filesystem::path& path,
                         std::optional<SourceFormat> format);

// Reads `source` to its end with the reader for its format: ASN records
// into `records`, a routing snapshot's routes into `routes`, VRPs (JSON or
// CSV, told apart by their first byte) into `vrps`, AS relationships into
// `links`, PeeringDB's exchange objects into `exchanges` (a dump's networks
// into `records`).
void read_source(OpenedSource& source, const std::string& label,
                 RecordSink& records, RouteSink& routes, VrpSink& vrps,
                 LinkSink& links, ExchangeSink& exchanges);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_SOURCES_H_
