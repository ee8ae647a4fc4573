/*
 * Turns the arguments after the program name into a CommandLine, or throws UsageError with a
 * message for the user, and holds the text that --help prints. parse_command_line walks the
 * arguments once from left to right; option_value recognises an option and may consume the
 * argument after it, while seconds_value and replace_source check the values that need more than a
 * test for emptiness. What holds for one argument is checked during the walk, so the first bad one
 * is reported. Whether the options fit together is judged after it, which is why --download may
 * stand before or after the flags that depend on it.
 */
#include "directory_builder/command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "directory_builder/readers/sources.h"

namespace tessarin::directory_builder {
namespace {

// Printed as it stands, so the line breaks and columns here are what the user sees. The raw string
// ends at the first closing parenthesis directly followed by a double quote, so the text must not
// contain that pair. Several facts are repeated here by hand and must change together with the
// code: the default asn.db is set in CommandLine::out, the --format kinds are listed again in
// parse_command_line's error, and the --source names in replace_source's.
constexpr std::string_view kHelp =
    R"(Usage: tessarin-directory [--out FILE] [--format KIND] SOURCE...
       tessarin-directory --download [--out FILE] [--cache DIR]
                          [--source NAME=URL]... [--ca-file FILE]
                          [--offline] [--quiet]

Builds the ASN directory that the Tessarin console searches (an SQLite file
with the table asn: asn, name, type, location, routes_v4, routes_v6,
routes_valid, routes_invalid; from a routing snapshot, the table routes; from
a list of VRPs, the table vrps and each route's RPKI state; from AS
relationships, the tables links and link_counts and four more columns of
asn; from PeeringDB's exchange listings, the tables exchanges,
exchange_prefixes and exchange_ports and the column exchanges of asn) from
files downloaded from the public registries, or, with --download,
downloads them itself first.

Options:
  -o, --out FILE      The directory to write (default: asn.db in the current
                      folder). It is written to a hidden temporary file beside
                      FILE and renamed over FILE only when complete, so a
                      console reading FILE never sees a partial directory and
                      a failed or interrupted build leaves FILE as it was.
  -f, --format KIND   Read the SOURCEs that follow as KIND, up to the next
                      --format: ripe, peeringdb, iplocation, ris, rpki,
                      relationships, peeringdb-exchanges, peeringdb-dump,
                      or auto
                      (the default: recognised by content). Needed for a pipe
                      (-, <(curl ...)), which cannot be looked into first.
  -h, --help          Print this text and exit.
  --                  Every later argument is a SOURCE, even if it starts
                      with "-".
  A SOURCE of - reads standard input.

Downloading:
  --download          Fetch ripe, peeringdb, ris-v4, ris-v6, rpki,
                      relationships, peeringdb-ix, peeringdb-ixlan,
                      peeringdb-ixpfx and peeringdb-netixlan (addresses
                      below; for relationships,
                      this month's file, and on 404 the month before, back
                      at most 12 months) over HTTPS, compressed where the
                      server offers it, keep them in the cache folder and
                      build FILE from them. Certificates
                      are verified against the system's trusted authorities;
                      https_proxy, all_proxy and no_proxy are honoured. Each
                      cached copy keeps its ETag and Last-Modified, so a later
                      run asks the servers only whether it changed and fetches
                      nothing that did not; when no source changed since FILE
                      was built, FILE is left as it is. Up to 4 downloads run
                      at once, each into a temporary file that enters the
                      cache only when complete.
  --cache DIR         The cache folder (default: $XDG_CACHE_HOME/tessarin/
                      sources, else ~/.cache/tessarin/sources).
  --source NAME=URL   Fetch source NAME (ripe, peeringdb, ris-v4, ris-v6,
                      rpki, relationships, peeringdb-ix, peeringdb-ixlan,
                      peeringdb-ixpfx, peeringdb-netixlan) from URL
                      instead, e.g. a mirror inside a restricted network;
                      iplocation-v4 or iplocation-v6 adds that source,
                      which is not fetched otherwise. https only. For
                      relationships, URL names one file; a URL ending in
                      "/" names a folder in which the monthly names
                      (YYYYMM01.as-rel2.txt.bz2) are tried as for CAIDA's
                      own.
  --ca-file FILE      Also trust the authorities in FILE (PEM), e.g. the
                      authority of such a mirror. Verification is never off.
  --offline           Build from the cached copies alone; fetch nothing (for
                      relationships, the month fetched last).
  --quiet             No progress lines; warnings, errors and the summary
                      still appear.
  --max-retry-wait S  The longest pause, in seconds, before a source is tried
                      again, also when a server's Retry-After asks for more
                      (default: 60).
  A refused or timed-out connection, a cut transfer, 429 and 5xx answers are
  tried again after a pause (1 s, then 2 s, or the server's Retry-After),
  three tries in all; other answers and a certificate that fails
  verification are not. A source that still cannot be had is replaced by its
  cached copy, with a warning giving its age; without one the tool exits
  with status 1 naming the source, and FILE is left as it was.
  PEERINGDB_API_KEY, when set, is sent to peeringdb and peeringdb-ix,
  -ixlan, -ixpfx and -netixlan as "Authorization:
  Api-Key ..."; it is never printed or stored.
  FILE then also holds the table directory_sources: per source its name, url,
  fetched_at, etag, last_modified, bytes, rows (those holding one of its
  values) and licence (the attribution its publisher asks for).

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
  ris         RIPE NCC RIS's routing snapshot, gzip-compressed as published
              or unpacked: "%" comments, then "origin<TAB>prefix<TAB>peers"
              lines. Gives the table routes: every route seen by at least
              10 peers, one row per prefix and origin (prefix, origin,
              peers, first, bits), and each row's routes_v4 and routes_v6.
              AS-set origins ("{64496,64497}") and routes seen by fewer
              peers are counted and left out; a route and origin repeated
              keeps its highest peers count. Adds no rows.
                https://www.ris.ripe.net/dumps/riswhoisdump.IPv4.gz  (ris-v4)
                https://www.ris.ripe.net/dumps/riswhoisdump.IPv6.gz  (ris-v6)
  rpki        An RPKI validator's validated ROA payloads (VRPs): JSON with a
              "roas" list ({"asn": 13335 or "AS13335", "prefix":
              "1.0.0.0/24", "maxLength": 24, "ta": "apnic"}: rpki-client -j
              and its console's vrps.json, Routinator's json and jsonext) or
              CSV under the header "ASN,IP Prefix,Max Length,Trust Anchor"
              (Routinator's csv and csvcompat, rpki-client -c with Expires;
              csvext, "URI,ASN,IP Prefix,Max Length,...", has no trust
              anchor), the ASN as AS1234 or 1234. Other lists (aspas,
              bgpsec_keys, routerKeys) are skipped. Gives the table vrps
              (prefix as written, asn, max_length, ta, first, bits), one row
              per distinct prefix, ASN and maximum length (the first trust
              anchor read kept); with a snapshot, each route's state in
              routes.rpki and the rows' routes_valid and routes_invalid. A
              VRP with a bad prefix, an ASN outside 0 to 4294967295 or a
              maximum length shorter than its prefix or beyond its family is
              counted and skipped; a file cut short or in no such form stops
              the build. Adds no rows.
                https://console.rpki-client.org/vrps.json  (rpki: the VRPs
                of the five RIRs' trust anchors; about 80 MB, sent
                compressed)
  iplocation  ip-location-db's IP-range-to-ASN CSV: range start, range end,
              ASN, organisation (asn-ipv4.csv, asn-ipv6.csv or the -num
              files of the npm package @ip-location-db/asn). Gives a name
              where nothing better is known. Not downloaded by default: its
              publisher has deprecated these npm copies, and asn-ipv4.csv
              is over the CDN's per-file limit; --source adds them.
                https://cdn.jsdelivr.net/npm/@ip-location-db/asn/asn-ipv4.csv
                https://cdn.jsdelivr.net/npm/@ip-location-db/asn/asn-ipv6.csv
              (or: npm pack @ip-location-db/asn; newer releases at
              https://github.com/sapics/ip-location-db/releases)
  relationships
              CAIDA's inferred AS relationships, serial-2 ("<provider>|
              <customer>|-1|<source>", "<peer>|<peer>|0|<source>", the
              source "bgp", "mlp" or "bgp,mlp") or serial-1 (without the
              source), after "#" comments; plain, gzip- or bzip2-compressed
              (as published). Gives the table links: both directions of
              every link, one row per (asn, neighbour), relation the
              neighbour's to asn (provider, customer or peer_network) and
              source as written (NULL in serial-1); the table link_counts:
              per AS in the links its providers, customers, peer_networks
              and customer_cone (the distinct ASes reachable by following
              provider-to-customer links, itself included); and those four
              columns of asn (0, 0, 0 and 1 for an AS without links). A
              line with a relation other than -1 or 0, a number that is no
              32-bit ASN, an AS linked to itself or other than 3 or 4
              fields is counted and skipped; when lines (in one file or
              across files) disagree about a pair's relation, the first is
              kept and the pair counted once as conflicting. A compressed
              file cut short, or a file whose first line is no link, stops
              the build. Adds no rows.
                https://publicdata.caida.org/datasets/as-relationships/
                serial-2/YYYYMM01.as-rel2.txt.bz2  (relationships; cited as
                "The CAIDA AS Relationships Dataset" with the file's date)
  peeringdb-exchanges
              PeeringDB's exchange listings, JSON {"data":[...]}, each told
              by its first record: ix (id, name, city, country), ixlan (id,
              ix_id), ixpfx (ixlan_id, prefix) or netixlan (ix_id, ixlan_id,
              asn, ipaddr4, ipaddr6, speed, is_rs_peer, operational). Give
              them in any order. Gives the table exchanges (id, name, city,
              country); exchange_prefixes, the LANs' prefixes (prefix,
              first, bits, exchange, lan); exchange_ports, one row per port
              address (address, first, exchange, lan, asn, speed in Mbit/s,
              route_server, operational); and the column exchanges of asn:
              the distinct exchanges where the ASN has a port. A prefix or
              address that does not parse, a port address outside every
              prefix of its LAN, and an object naming a missing LAN or
              exchange are counted and skipped (a port's other address is
              kept). Adds no rows.
                https://www.peeringdb.com/api/ix  (peeringdb-ix), and
                /api/ixlan, /api/ixpfx, /api/netixlan likewise
  peeringdb-dump
              A whole PeeringDB dump, one JSON object holding the listings
              side by side ({"ix": {"data": [...]}, "net": ..., ...}): its
              net as peeringdb, its ix, ixlan, ixpfx and netixlan as
              peeringdb-exchanges; any may be missing.
  Only the ris snapshot and relationships are read compressed; decompress
  the others first.

Merge rules:
  asn       stored as "AS" followed by the number, so that the console finds
            the row by "13335" and by "AS13335".
  name      PeeringDB's name, else the registry's (handle - description),
            else the organisation of an IP range.
  type      PeeringDB's info_type (or its info_types, comma-separated) only;
            PeeringDB's type always wins; empty when it has none.
  location  the registry's two-letter country only; empty when unknown
            (the registry's "ZZ" is stored empty).
  rows      every ASN any name source (ripe, peeringdb, iplocation)
            mentions, in ascending numeric order, except those whose
            registry entry marks them reserved or unallocated, whatever the
            other sources say.
  routes_v4, routes_v6
            how many kept routes of the snapshots the row's ASN originates,
            per family; 0 where none, and everywhere without a snapshot
            (which also means no table routes).
  routes_valid, routes_invalid
            how many of those routes (both families) are valid, and invalid
            (invalid-length or invalid-origin), by the VRPs; 0 where none,
            and everywhere without VRPs or without a snapshot.
  rpki      routes.rpki, each route's route origin validation state (RFC
            6811) by the VRPs that cover it (same family, no longer than
            the route, equal up to their length): valid (one names its
            origin, not AS0, and allows its length), invalid-length (one
            names its origin, none allows its length), invalid-origin
            (VRPs cover it, none names its origin), not-found (none covers
            it); each origin of a prefix its own; NULL without VRPs.
  providers, customers, peer_networks, customer_cone
            the row's AS's counts in the relationships' links (0, 0, 0 and
            1 without links); the columns exist only when relationships
            were read.
  exchanges the distinct exchanges where the row's ASN has a port (0
            where none); last, and only when exchange data was read.
  Among sources of the same kind, and for an ASN repeated within one
  source, the later non-empty value wins. An empty value never replaces a
  known one. Names and types are trimmed and their control characters
  blanked.

Output:
  While sources are downloaded and read, progress on standard error: lines
  rewritten in place on a terminal, one plain line per download event
  otherwise, none with --quiet. At the end, one summary line on standard
  output: rows, routes, VRPs and links written (with the VRPs and links
  read, skipped as malformed and repeated, and the conflicting pairs), the
  largest customer cones, how many routes are in each RPKI state, per
  source the records (routes, VRPs) read, the rows it filled (holding at
  least one of its values, routes or VRPs), repeated ASNs, routes left out
  (AS sets, under 10 peers) and rejected lines, then the first few
  rejection reasons. Malformed lines are counted, never fatal. With
  --download, one more line per source: downloaded, unchanged, or which
  cached copy was used and why.

Exit status:
  0    the directory was written
  1    a source could not be downloaded (and had no cached copy), opened,
       recognised or read, no source named an allocated ASN, or the
       directory or the cache could not be written; FILE unchanged
  2    the command line was wrong
  130  interrupted (Ctrl+C); 143 terminated, 129 hung up; FILE unchanged
)";

// The value of an option given as "--name value" or "--name=value"; advances
// `i` past a separate value.
std::optional<std::string_view> option_value(std::span<const char* const> args,
                                             size_t& i, std::string_view arg,
                                             std::string_view long_name,
                                             std::string_view short_name) {
  // The separate form takes the next argument whatever it looks like, so "--out --quiet" names a
  // file "--quiet". Options without a short form pass "" as short_name; that cannot match by
  // accident, because the caller has already taken an empty argument as a SOURCE.
  if (arg == long_name || arg == short_name) {
    if (i + 1 >= args.size()) {
      // The message uses the long name even when the short one was typed: a final "-o" reports
      // "--out needs a value".
      throw UsageError(std::string(long_name) + " needs a value");
    }
    // Moves the caller's index onto the value, so that the loop's own ++i steps past it. With
    // "--out x.db y" and i at 0, this returns "x.db" and leaves i at 1, and the loop goes on with
    // "y" at 2.
    return std::string_view(args[++i]);
  }
  // The character after the name must be "=", otherwise "--output" would pass for "--out". The
  // size test comes first because it keeps the index within the argument. Only the long name has
  // this form: "-o=x.db" matches nothing and ends as an unknown option.
  if (arg.starts_with(long_name) && arg.size() > long_name.size() &&
      arg[long_name.size()] == '=') {
    return arg.substr(long_name.size() + 1);
  }
  // No match leaves `i` untouched, which lets the caller try one option after another on the same
  // argument.
  return std::nullopt;
}

// Seconds as written on the command line: a number from 0 up.
double seconds_value(std::string_view text) {
  // from_chars leaves the value as it was when nothing parses. It ignores the locale, so "1.5"
  // reads the same everywhere, and it skips no leading blanks and takes no leading "+".
  double value = -1;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached as well: "60s" parses as 60 but stops at the "s" and is refused. Empty
  // text and a number too large for a double, such as "1e999", come back as errors, and "-5" fails
  // the last test.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw UsageError("--max-retry-wait needs a number of seconds, not \"" +
                     std::string(text) + "\"");
  }
  return value;
}

// Applies one NAME=URL to the download list in place. The URL is checked before the name is looked
// up, so the list is not touched for a bad URL, and an argument wrong in both parts is reported
// for its URL.
void replace_source(std::vector<DownloadSource>& sources,
                    std::string_view assignment) {
  // Splits at the first "=", so a URL may contain more of them, for example in a query.
  const size_t equals = assignment.find('=');
  // Without any "=", `equals` is npos and the name is the whole argument; the URL is then set
  // empty and the next check refuses it. The test for npos below is needed because npos + 1 wraps
  // to 0, which would make the whole argument the URL as well.
  const std::string_view name = assignment.substr(0, equals);
  const std::string_view url = equals == std::string_view::npos
                                   ? std::string_view()
                                   : assignment.substr(equals + 1);
  if (!url.starts_with("https://") || url.size() == 8) {
    throw UsageError("--source needs NAME=URL with an https URL, not \"" +
                     std::string(assignment) + "\"");
  }
  // A false result is taken to mean that no source has this name. The names in the message are
  // written out by hand and differ from the --format kinds: a snapshot is "ris" there, but
  // "ris-v4" or "ris-v6" here.
  if (!replace_source_url(sources, name, url)) {
    throw UsageError(
        "unknown source \"" + std::string(name) +
        "\" (use ripe, peeringdb, ris-v4, ris-v6, rpki, relationships, "
        "peeringdb-ix, peeringdb-ixlan, peeringdb-ixpfx, peeringdb-netixlan, "
        "iplocation-v4 or iplocation-v6)");
  }
}

}  // namespace

// Example: "-f ris a.gz -f auto b.json -o x.db" gives the sources a.gz with the format ris and
// b.json with none, and the output x.db. An option such as --out or --cache given twice keeps its
// last value, while sources add up in the order given. args must not include the program name, or
// that would become the first source.
CommandLine parse_command_line(std::span<const char* const> args) {
  CommandLine line;
  // An alias into the result, so what is set through it is returned with `line`.
  DownloadOptions& download = line.download_options;
  // The format in force at this point of the walk, copied into each source as it is met. A later
  // --format therefore leaves earlier sources alone; nullopt means recognised by content.
  std::optional<SourceFormat> format;
  bool only_sources = false;
  // Kept apart from `format`, which is empty again after "--format auto"; with --download even
  // that is refused.
  bool format_given = false;
  std::string download_flag;  // the first flag that needs --download
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Comes before the option tests so that a lone "-" is a source and not an unknown option.
    // After "--" everything lands here, including "--help" and a second "--".
    if (only_sources || arg == "-" || !arg.starts_with('-')) {
      line.sources.push_back({std::filesystem::path(arg), format});
      continue;
    }
    if (arg == "--") {
      only_sources = true;
    } else if (arg == "--help" || arg == "-h") {
      // The walk goes on, so a bad argument after --help still throws instead of printing the
      // help.
      line.help = true;
    } else if (auto out = option_value(args, i, arg, "--out", "-o")) {
      // Catches "--out=" and an empty separate argument, either of which would otherwise replace
      // the default asn.db with an empty path.
      if (out->empty()) throw UsageError("--out needs a file name");
      line.out = std::filesystem::path(*out);
    } else if (arg == "--download") {
      // Matched whole, so "--quiet=1" is an unknown option. The conditional below picks which of
      // the two flags to set: --offline belongs to the download settings, --quiet to the command
      // line itself.
      line.download = true;
    } else if (arg == "--offline" || arg == "--quiet") {
      (arg == "--offline" ? download.offline : line.quiet) = true;
      if (download_flag.empty()) download_flag = arg;
    } else if (auto cache = option_value(args, i, arg, "--cache", "")) {
      if (cache->empty()) throw UsageError("--cache needs a folder name");
      download.cache_folder = std::filesystem::path(*cache);
      // Spelled out rather than taken from `arg`, which may be "--cache=DIR"; the later message
      // should name the flag alone. Only the first such flag is kept.
      if (download_flag.empty()) download_flag = "--cache";
    } else if (auto source = option_value(args, i, arg, "--source", "")) {
      replace_source(download.sources, *source);
      if (download_flag.empty()) download_flag = "--source";
    } else if (auto ca = option_value(args, i, arg, "--ca-file", "")) {
      if (ca->empty()) throw UsageError("--ca-file needs a file name");
      download.ca_file = std::filesystem::path(*ca);
      if (download_flag.empty()) download_flag = "--ca-file";
    } else if (auto wait = option_value(args, i, arg, "--max-retry-wait", "")) {
      download.max_retry_wait = seconds_value(*wait);
      if (download_flag.empty()) download_flag = "--max-retry-wait";
    } else if (auto kind = option_value(args, i, arg, "--format", "-f")) {
      format_given = true;
      if (*kind == "auto") {
        // Ends the effect of an earlier --format, so the sources after it are again recognised by
        // content.
        format.reset();
      } else if (auto named = format_from_name(*kind)) {
        format = named;
      } else {
        throw UsageError(
            "unknown format \"" + std::string(*kind) +
            "\" (use ripe, peeringdb, iplocation, ris, rpki, relationships, "
            "peeringdb-exchanges, peeringdb-dump or auto)");
      }
    } else {
      // Also reached by joined short options such as "-ox.db", since a short name matches only as
      // a whole argument.
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  // Must precede the checks below, as --help alone has no SOURCE and would otherwise be refused.
  if (line.help) return line;
  if (line.download) {
    if (!line.sources.empty() || format_given) {
      throw UsageError(
          "--download fetches its own sources; give no SOURCE "
          "or --format with it");
    }
    // Copied only after the walk, so an --out that follows --download counts too, and the default
    // asn.db is passed on when none was given.
    download.out = line.out;
    return line;
  }
  // Tested before the missing SOURCE, so "--offline" alone is told that it goes with --download
  // rather than that a SOURCE is needed.
  if (!download_flag.empty()) {
    throw UsageError(download_flag + " goes with --download");
  }
  if (line.sources.empty()) throw UsageError("no SOURCE given");
  return line;
}

std::string help_text() { return std::string(kHelp); }

}  // namespace tessarin::directory_builder
