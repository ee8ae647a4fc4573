// The directory file as tessarin-lookup reads it: opened read-only, so that
// a missing file stays missing, and checked to be a directory with routes.
#ifndef TESSARIN_LOOKUP_TOOL_DIRECTORY_FILE_H_
#define TESSARIN_LOOKUP_TOOL_DIRECTORY_FILE_H_

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/sqlite_handles.h"

namespace tessarin::lookup_tool {

// The directory cannot be used; the message says why, for a person.
class DirectoryUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `path` opened read-only `count` times (at least once), each connection
// with a read transaction begun, all of the same directory: the file was
// not replaced or written while they were opened, else they are opened
// again. Throws DirectoryUnusable when the file is missing, is no SQLite
// database, has no `routes` table or keeps changing, Failure on another
// engine failure.
std::vector<Connection> open_directory_file(const std::string& path,
                                            size_t count);

// An upper bound on the rows any table of the file at `path` can hold, for
// reserving room; 0 when its size cannot be read.
size_t most_rows(const std::string& path);

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_DIRECTORY_FILE_H_
