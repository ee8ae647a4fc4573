#include "directory_builder/command_line.h"

#include <optional>
#include <string_view>

#include "directory_builder/sources.h"

namespace tessarin::directory_builder {
namespace {

constexpr std::string_view kHelp =
    R"(Usage: tessarin-directory [--out FILE] [--format KIND] SOURCE...

Builds the ASN directory that the Tessarin console searches (an SQLite file
with the table asn: asn, name, type, location) from files downloaded from
the public registries.

Options:
  -o, --out FILE      The directory to write (default: asn.db in the current
                      folder). It is written to a hidden temporary file beside
                      FILE and renamed over FILE only when complete, so a
                      console reading FILE never sees a partial directory and
                      a failed or interrupted build leaves FILE as it was.
  -f, --format KIND   Read the SOURCEs that follow as KIND, up to the next
                      --format: ripe, peeringdb, iplocation, or auto (the
                      default: recognised by content). Needed for a pipe
                      (-, <(curl ...)), which cannot be looked into first.
  -h, --help          Print this text and exit.
  --                  Every later argument is a SOURCE, even if it starts
                      with "-".
  A SOURCE of - reads standard input.

Sources (give any number, in any order, each recognised by its content):
  ripe        RIPE NCC's list of AS names, one line per ASN:
              "13335 CLOUDFLARENET - Cloudflare, Inc., US". Gives name and
              location of every allocated ASN; lines in Latin-1 and HTML
              entities (&amp;, &#233;) are decoded; "-Reserved AS-" and other
              placeholders between hyphens mark numbers not allocated.
                https://ftp.ripe.net/ripe/asnames/asn.txt
  peeringdb   PeeringDB's network listing, JSON {"data":[{"asn":..,
              "name":..,"info_type":..},...]}. Gives type and a better name.
                https://www.peeringdb.com/api/net
              (anonymous requests are rate-limited; with an account, send
              "Authorization: Api-Key KEY")
  iplocation  ip-location-db's IP-range-to-ASN CSV: range start, range end,
              ASN, organisation (asn-ipv4.csv, asn-ipv6.csv or the -num
              files of the npm package @ip-location-db/asn). Gives a name
              where nothing better is known.
                https://cdn.jsdelivr.net/npm/@ip-location-db/asn/asn-ipv4.csv
                https://cdn.jsdelivr.net/npm/@ip-location-db/asn/asn-ipv6.csv
              (or: npm pack @ip-location-db/asn; newer releases at
              https://github.com/sapics/ip-location-db/releases)
  Compressed files must be decompressed first.

Merge rules:
  asn       stored as "AS" followed by the number, so that the console finds
            the row by "13335" and by "AS13335".
  name      PeeringDB's name, else the registry's (handle - description),
            else the organisation of an IP range.
  type      PeeringDB's info_type (or its info_types, comma-separated) only;
            PeeringDB's type always wins; empty when it has none.
  location  the registry's two-letter country only; empty when unknown
            (the registry's "ZZ" is stored empty).
  rows      every ASN any source mentions, in ascending numeric order,
            except those whose registry entry marks them reserved or
            unallocated, whatever the other sources say.
  Among sources of the same kind, and for an ASN repeated within one
  source, the later non-empty value wins. An empty value never replaces a
  known one. Names and types are trimmed and their control characters
  blanked.

Output:
  While sources are read, a progress line on standard error (only when it is
  a terminal). At the end, one summary line on standard output: rows
  written, per source the records read, the rows it filled (holding at least
  one of its values), repeated ASNs and rejected lines, then the first few
  rejection reasons. Malformed lines are counted, never fatal.

Exit status:
  0    the directory was written
  1    a source could not be opened, recognised or read, no source named an
       allocated ASN, or the directory could not be written; FILE unchanged
  2    the command line was wrong
  130  interrupted (Ctrl+C); 143 terminated, 129 hung up; FILE unchanged
)";

// The value of an option given as "--name value" or "--name=value"; advances
// `i` past a separate value.
std::optional<std::string_view> option_value(std::span<const char* const> args,
                                             size_t& i, std::string_view arg,
                                             std::string_view long_name,
                                             std::string_view short_name) {
  if (arg == long_name || arg == short_name) {
    if (i + 1 >= args.size()) {
      throw UsageError(std::string(long_name) + " needs a value");
    }
    return std::string_view(args[++i]);
  }
  if (arg.starts_with(long_name) && arg.size() > long_name.size() &&
      arg[long_name.size()] == '=') {
    return arg.substr(long_name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) {
  CommandLine line;
  std::optional<SourceFormat> format;
  bool only_sources = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (only_sources || arg == "-" || !arg.starts_with('-')) {
      line.sources.push_back({std::filesystem::path(arg), format});
      continue;
    }
    if (arg == "--") {
      only_sources = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (auto out = option_value(args, i, arg, "--out", "-o")) {
      if (out->empty()) throw UsageError("--out needs a file name");
      line.out = std::filesystem::path(*out);
    } else if (auto kind = option_value(args, i, arg, "--format", "-f")) {
      if (*kind == "auto") {
        format.reset();
      } else if (auto named = format_from_name(*kind)) {
        format = named;
      } else {
        throw UsageError("unknown format \"" + std::string(*kind) +
                         "\" (use ripe, peeringdb, iplocation or auto)");
      }
    } else {
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  if (!line.help && line.sources.empty()) {
    throw UsageError("no SOURCE given");
  }
  return line;
}

std::string help_text() { return std::string(kHelp); }

}  // namespace tessarin::directory_builder
