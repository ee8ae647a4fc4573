// The command line of tessarin-directory and its help text.
#ifndef TESSARIN_DIRECTORY_BUILDER_COMMAND_LINE_H_
#define TESSARIN_DIRECTORY_BUILDER_COMMAND_LINE_H_

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory_builder/build.h"
#include "directory_builder/download_build.h"

namespace tessarin::directory_builder {

// The command line asks for something that does not exist or is missing a
// part; the message says what.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  bool help = false;
  std::filesystem::path out = "asn.db";
  std::vector<SourceFile> sources;
  bool download = false;  // --download: fetch the sources instead
  bool quiet = false;
  // With --download: its settings, `out` included; the progress style and
  // the key are the caller's to fill in.
  DownloadOptions download_options;
};

// Parses the arguments after the program name. --format applies to the
// sources after it, until the next --format. --download takes no SOURCE and
// the download options need it. Throws UsageError.
CommandLine parse_command_line(std::span<const char* const> args);

// What --help prints: usage, every flag, the sources with where to download
// them, the merge rules, output and exit statuses.
std::string help_text();

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_COMMAND_LINE_H_
