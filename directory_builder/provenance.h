// The table directory_sources of a downloaded directory: where each source
// came from, which copy of it was used, what it contributed and the
// attribution its publisher asks for. The console reads only the table asn.
#ifndef TESSARIN_DIRECTORY_BUILDER_PROVENANCE_H_
#define TESSARIN_DIRECTORY_BUILDER_PROVENANCE_H_

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarin::directory_builder {

// One downloaded copy of a source.
struct SourceOrigin {
  std::string name;           // "ripe", "peeringdb", ...
  std::string url;            // where this copy was fetched from
  std::string fetched_at;     // UTC, "2026-01-31T12:00:00Z"
  std::string etag;           // as the server sent it; empty when none
  std::string last_modified;  // as the server sent it; empty when none
  uint64_t bytes = 0;
  std::string licence;  // the attribution its publisher asks for, or empty
  bool operator==(const SourceOrigin&) const = default;
};

struct SourceProvenance {
  SourceOrigin origin;
  uint64_t rows = 0;  // rows holding at least one value from this source
};

// Creates the table directory_sources in `db` with one row per entry of
// `sources`, in order, and marks the file with this tool's rules revision.
// Throws OutputError.
void write_provenance(sqlite3* db,
                      const std::vector<SourceProvenance>& sources);

// The origins recorded in the directory at `path`, in order; empty when the
// file does not exist, has no such table, cannot be read, or was built by
// other rules than this tool's.
std::vector<SourceOrigin> read_provenance(const std::filesystem::path& path);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_PROVENANCE_H_
