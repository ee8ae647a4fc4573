#include "directory_builder/readers/sources.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/text.h"
#include "directory_builder/readers/as_relationships.h"
#include "directory_builder/readers/compressed_text.h"
#include "directory_builder/readers/ip_location_asn.h"
#include "directory_builder/readers/padded_text.h"
#include "directory_builder/readers/peeringdb_exchanges.h"
#include "directory_builder/readers/peeringdb_net.h"
#include "directory_builder/readers/ripe_as_names.h"
#include "directory_builder/readers/ris_whois_dump.h"
#include "directory_builder/readers/rpki_csv.h"
#include "directory_builder/readers/rpki_json.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

// Enough for the first lines of any of the formats, and for the
// "metadata" that rpki-client writes before its list of VRPs.
constexpr size_t kHeadSize = 64 * 1024;

bool is_address_text(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field) {
    if (!is_ascii_hex_digit(c) && c != '.' && c != ':') return false;
  }
  return true;
}

// "1.0.0.0,1.0.0.255,13335,..." or the numeric "16777216,16777471,13335,...".
bool looks_like_range_line(std::string_view line) {
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos && &field != &fields[2]) return false;
    field = line.substr(0, comma);
    line.remove_prefix(comma == std::string_view::npos ? line.size()
                                                       : comma + 1);
  }
  if (!is_address_text(fields[0]) || !is_address_text(fields[1])) {
    return false;
  }
  return !fields[2].empty() && is_ascii_digits(fields[2]);
}

// "13335 CLOUDFLARENET - Cloudflare, Inc., US", also spelt "AS13335 ...".
bool looks_like_name_line(std::string_view line) {
  const size_t digits = leading_asn_digits(line);
  return digits > 0 && digits < line.size() &&
         (line[digits] == ' ' || line[digits] == '\t');
}

// Whether the text of `file` opens with a JSON object or list, blanks and a
// byte-order mark aside, which are consumed: neither form needs them, and a
// pipe cannot be looked into further than one byte.
bool opens_json(std::FILE* file) {
  int c = std::fgetc(file);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xEF) {
    if (c == 0xEF) {  // the rest of the mark, EF BB BF
      std::fgetc(file);
      std::fgetc(file);
    }
    c = std::fgetc(file);
  }
  if (c == EOF) return false;
  std::ungetc(c, file);
  return c == '{' || c == '[';
}

}  // namespace

std::string_view format_name(SourceFormat format) {
  switch (format) {
    case SourceFormat::kRipeAsNames:
      return "ripe";
    case SourceFormat::kPeeringDbNet:
      return "peeringdb";
    case SourceFormat::kIpLocationAsn:
      return "iplocation";
    case SourceFormat::kRisWhoisDump:
      return "ris";
    case SourceFormat::kRpkiVrps:
      return "rpki";
    case SourceFormat::kAsRelationships:
      return "relationships";
    case SourceFormat::kPeeringDbExchanges:
      return "peeringdb-exchanges";
    case SourceFormat::kPeeringDbDump:
      return "peeringdb-dump";
  }
  return "unknown";
}

std::optional<SourceFormat> format_from_name(std::string_view name) {
  for (SourceFormat format :
       {SourceFormat::kRipeAsNames, SourceFormat::kPeeringDbNet,
        SourceFormat::kIpLocationAsn, SourceFormat::kRisWhoisDump,
        SourceFormat::kRpkiVrps, SourceFormat::kAsRelationships,
        SourceFormat::kPeeringDbExchanges, SourceFormat::kPeeringDbDump}) {
    if (name == format_name(format)) return format;
  }
  return std::nullopt;
}

std::optional<SourceFormat> detect_format(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::string_view opening = trim_white_space(head);
  // A snapshot without its comments may open with an AS set, "{64496,...".
  if (looks_like_route_line(
          trim_white_space(head.substr(0, head.find('\n'))))) {
    return SourceFormat::kRisWhoisDump;
  }
  if (opening.starts_with('{') || opening.starts_with('[')) {
    if (looks_like_vrp_json(opening)) return SourceFormat::kRpkiVrps;
    if (looks_like_peeringdb_dump(opening)) return SourceFormat::kPeeringDbDump;
    return peeringdb_exchange_object(opening)
               ? SourceFormat::kPeeringDbExchanges
               : SourceFormat::kPeeringDbNet;
  }
  // The first line that holds something decides; comments may precede it.
  while (!head.empty()) {
    const size_t end = head.find('\n');
    const std::string_view line = trim_white_space(head.substr(0, end));
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    if (line.empty() || line.starts_with('#')) continue;
    // The routing snapshot opens with "%" comments; a route line would
    // also pass for a name line ("13335\t..."), so it is tried first.
    if (line.starts_with('%') || looks_like_route_line(line)) {
      return SourceFormat::kRisWhoisDump;
    }
    if (looks_like_vrp_csv_header(line)) return SourceFormat::kRpkiVrps;
    if (looks_like_relationship_line(line)) {
      return SourceFormat::kAsRelationships;
    }
    if (looks_like_range_line(line)) return SourceFormat::kIpLocationAsn;
    if (looks_like_name_line(line)) return SourceFormat::kRipeAsNames;
    return std::nullopt;
  }
  return std::nullopt;
}

OpenedSource open_source(const std::filesystem::path& path,
                         std::optional<SourceFormat> format) {
  // "-" is standard input, reached through its name so that it is opened
  // and closed like any other source.
  File file(std::fopen(path == "-" ? "/dev/stdin" : path.c_str(), "rb"));
  if (!file) {
    throw SourceError("cannot open " + path.string() + ": " +
                      std::strerror(errno));
  }
  if (format) return {std::move(file), *format};

  std::string head(kHeadSize, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  if (std::ferror(file.get())) {
    throw SourceError("cannot read " + path.string() + ": " +
                      std::strerror(errno));
  }
  // Only the routing snapshot and the relationships are read compressed,
  // as they are published.
  std::optional<SourceFormat> detected;
  if (is_bzip2(head)) {
    // A bzip2 block yields no text until all of it is read, and its
    // compressed form may be larger than the head: the text is decompressed
    // from the file itself, as far as the head needs.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
      throw SourceError(path.string() +
                        " cannot be looked into before reading (a pipe?); "
                        "name its format with --format");
    }
    CompressedText text(file.get(), path.string());
    std::string start(kHeadSize, '\0');
    size_t got = 0;
    while (got < start.size()) {
      const size_t more = text.read(start.data() + got, start.size() - got);
      if (more == 0) break;
      got += more;
    }
    start.resize(got);
    detected = detect_format(start);
    if (detected != SourceFormat::kAsRelationships) {
      throw SourceError(path.string() +
                        " is bzip2-compressed; decompress it first (bunzip2)");
    }
  } else if (is_gzip(head)) {
    detected = detect_format(gunzip_head(head, kHeadSize));
    if (detected != SourceFormat::kRisWhoisDump &&
        detected != SourceFormat::kAsRelationships) {
      throw SourceError(path.string() +
                        " is gzip-compressed; decompress it first (gunzip)");
    }
  } else {
    detected = detect_format(head);
  }
  if (!detected) {
    throw SourceError(head.empty()
                          ? path.string() + " is empty"
                          : "cannot tell the format of " + path.string() +
                                "; name it with --format");
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
    throw SourceError(path.string() +
                      " cannot be looked into before reading (a pipe?); "
                      "name its format with --format");
  }
  return {std::move(file), *detected};
}

void read_source(OpenedSource& source, const std::string& label,
                 RecordSink& records, RouteSink& routes, VrpSink& vrps,
                 LinkSink& links, ExchangeSink& exchanges) {
  switch (source.format) {
    case SourceFormat::kRipeAsNames:
      read_ripe_as_names(source.file.get(), label, records);
      return;
    case SourceFormat::kPeeringDbNet:
      read_peeringdb_net(source.file.get(), label, records);
      return;
    case SourceFormat::kIpLocationAsn:
      read_ip_location_asn(source.file.get(), label, records);
      return;
    case SourceFormat::kRisWhoisDump:
      read_ris_whois_dump(source.file.get(), label, routes);
      return;
    case SourceFormat::kRpkiVrps:
      if (opens_json(source.file.get())) {
        read_rpki_json(source.file.get(), label, vrps);
      } else {
        read_rpki_csv(source.file.get(), label, vrps);
      }
      return;
    case SourceFormat::kAsRelationships:
      read_as_relationships(source.file.get(), label, links);
      return;
    case SourceFormat::kPeeringDbExchanges:
    case SourceFormat::kPeeringDbDump: {
      const bool dump = source.format == SourceFormat::kPeeringDbDump;
      PaddedText text;
      text.load(source.file.get(), label);
      // A dump's networks name rows as the `net` listing does; they are
      // read from the same text, which is only loaded once.
      if (dump) read_peeringdb_dump_net(text.view(), label, records);
      read_peeringdb_exchanges(text, label, dump, exchanges);
      return;
    }
  }
}

}  // namespace tessarin::directory_builder
