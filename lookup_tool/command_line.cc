#include "lookup_tool/command_line.h"

#include <string_view>

namespace tessarin::lookup_tool {
namespace {

constexpr std::string_view kHelp =
    R"(Usage: tessarin-lookup [--db FILE] [FILE...]

Looks up IP addresses and prefixes, one a line, in the routes of the
Tessarin console's ASN directory and writes what the console's address
export would: for each, the most specific route covering it and, for a
prefix, every route inside it, with each origin's row of the directory.
Made for millions of addresses, such as those of a server's log: the
routes are read into memory once, then every line is answered from there.

Input:
  The FILEs in order, or standard input when none is named or a FILE is -.
  One IPv4 or IPv6 address or prefix a line (192.0.2.7, 2001:db8::/32,
  ::ffff:192.0.2.7 for the IPv4 address it maps), read as the console's IP
  search reads one; blanks around it and a CR before the line's end are
  ignored, and so are empty lines and lines that start with #. A line that
  is none of these gets a message on standard error naming its file and
  line, and nothing on standard output; the lines after it are still read.

Output:
  CSV on standard output, as the console's address export writes it
  (comma-separated, CRLF after each record): the header
  query,prefix,peers,rpki,exchange followed by the names of the directory's
  asn columns, then, for each line in order, one record per route and
  origin: the term as written, the route's prefix, how many route-collector
  peers see it from that origin, its RPKI state (valid, invalid-length,
  invalid-origin, not-found; empty when the directory holds none), an empty
  exchange, and the origin's row of the directory (AS<n> and empty fields
  for an origin it lacks). The covering route comes first, then, for a
  prefix, the routes inside it in address order; origins ascend. Before
  them, where the directory holds Internet exchanges, a term inside an
  exchange's peering LAN has a record of the LAN's prefix, empty peers and
  state, the exchange's name and the row of each member whose port the
  address is (empty fields when it is none); a prefix has one for each LAN
  inside it. A term nothing touches has one record with every other field
  empty. Records are written as they are
  found; a reader that goes away (such as head) ends the program quietly.

Options:
  --db FILE      The directory to read (default: asn.db in the current
                 folder, where the console reads it). It is only read,
                 never created.
  -h, --help     Print this text and exit.
  --version      Print the version and exit.
  --             Every later argument is a FILE, even if it starts with -.

Exit status:
  0  every line was read and answered
  1  some line was not an address or prefix (the others were answered)
  2  the directory is missing, is no SQLite database, has no routes or
     cannot be read; a FILE cannot be read; standard output cannot be
     written; or the command line is wrong
)";

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) {
  CommandLine line;
  bool files_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (files_only || arg == "-" || !arg.starts_with("-")) {
      line.files.emplace_back(arg);
    } else if (arg == "--") {
      files_only = true;
    } else if (arg == "-h" || arg == "--help") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--db") {
      if (i + 1 == args.size()) throw UsageError("--db needs a FILE");
      line.db = args[++i];
    } else if (arg.starts_with("--db=")) {
      line.db = arg.substr(5);
    } else {
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  if (line.db.empty()) throw UsageError("--db needs a FILE");
  return line;
}

std::string help_text() { return std::string(kHelp); }

std::string version_text() {
  return std::string("tessarin-lookup (Tessarin) ") + TESSARIN_VERSION + "\n";
}

}  // namespace tessarin::lookup_tool
