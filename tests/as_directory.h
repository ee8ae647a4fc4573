// The small directory that the AS page's tests read, around AS64500: three
// providers (two with equal cones), three customers, two peer networks,
// neighbours with and without rows and with their ASNs stored in several
// forms, routes of both families with RPKI states, the dates of the
// sources, and, when asked for, ports at Internet exchanges; each part can
// be left out, as a directory built without it lacks it.
#ifndef TESSARIN_TESTS_AS_DIRECTORY_H_
#define TESSARIN_TESTS_AS_DIRECTORY_H_

#include <filesystem>

namespace tessarin::testing {

// The AS the directory is about.
inline constexpr int kMiddleAs = 64500;

struct AsDirectoryShape {
  bool links = true;
  bool routes = true;
  bool vrps = true;     // with routes only
  bool sources = true;  // directory_sources
  bool asn_index = true;
  bool origin_index = true;  // routes_by_origin
  // The exchange tables and the `asn` column they add: AS64500 has seven
  // ports at four exchanges (two of one name, a lower-case name, a port
  // not in service, a place left empty), AS64501 two, one at a fifth.
  bool exchanges = false;
};

// Writes the directory into the new file `path`. Throws std::runtime_error
// when a statement fails.
void write_as_directory(const std::filesystem::path& path,
                        AsDirectoryShape shape = {});

// Writes into the new file `path` a directory where AS64500 is past every
// limit of its page: one provider (AS64496), 1,003 customers (AS70000 up,
// equal cones), 1,001 peer networks (AS80000 up), 1,002 routes (host routes
// from 10.0.0.0) and 1,005 ports: 1,002 at A-IX (10.0.0.1 up, LAN 10), two at
// B-IX and one at C-IX, whose LANs (20 and 30) share 10.9.0.0/24. No AS has
// a row. Throws std::runtime_error when a statement fails.
void write_large_as_directory(const std::filesystem::path& path);

}  // namespace tessarin::testing

#endif  // TESSARIN_TESTS_AS_DIRECTORY_H_
