// The command line of tessarin-lookup and its help text.
#ifndef TESSARIN_LOOKUP_TOOL_COMMAND_LINE_H_
#define TESSARIN_LOOKUP_TOOL_COMMAND_LINE_H_

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarin::lookup_tool {

// The command line asks for an option that does not exist or lacks its
// value; the message says which.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string db = "asn.db";  // the console's directory, in the same place
  // The files of terms, in order; "-" is standard input, as is no file.
  std::vector<std::string> files;
};

// Parses the arguments after the program name: --db PATH (or --db=PATH),
// -h/--help, --version, "--" before files that start with "-", and the
// files. Throws UsageError.
CommandLine parse_command_line(std::span<const char* const> args);

// What --help prints: usage, input, output, options and exit statuses.
std::string help_text();

// What --version prints: the program's name and version, one line.
std::string version_text();

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_COMMAND_LINE_H_
