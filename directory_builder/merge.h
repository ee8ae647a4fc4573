// The merge rules: how the records of several sources become one row per
// ASN, and what each source contributed.
//
//   name      PeeringDB's name, else the registry's name (handle and
//             description), else the organisation of an IP range; among
//             sources of one kind, the later non-empty value wins.
//   type      PeeringDB's network type only; empty when it has none.
//   location  the registry's two-letter country only; empty when unknown.
//   rows      every ASN any source mentions, in ascending numeric order,
//             except those whose latest registry entry marks them reserved
//             or unallocated. An empty value never replaces a known one.
#ifndef TESSARIN_DIRECTORY_BUILDER_MERGE_H_
#define TESSARIN_DIRECTORY_BUILDER_MERGE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// One row of the table `asn` as it is stored: "AS" and the number, the name,
// the type and the location, each UTF-8 text, never NULL; and the number
// itself, which finds the row's routes.
struct DirectoryEntry {
  std::string asn;
  std::string name;
  std::string type;
  std::string location;
  uint32_t number = 0;
};

struct MergedDirectory {
  std::vector<DirectoryEntry> rows;  // ascending by ASN
  // Per source (command-line position): the rows in which at least one
  // stored value came from it.
  std::vector<uint64_t> filled;
  uint64_t left_out = 0;  // ASNs the registry marks as not allocated
};

class DirectoryMerge {
 public:
  // The source of a value not given by any.
  static constexpr uint32_t kNone = UINT32_MAX;

  DirectoryMerge();

  // Applies `record`, read from source number `source` (its position among
  // the build's sources) of format `format`, by the rules above.
  void add(const Record& record, SourceFormat format, uint32_t source);

  // Distinct ASNs mentioned so far, unallocated ones included.
  uint64_t asn_count() const { return entries_.size(); }
  // How many times source `source` mentioned an ASN it had already
  // mentioned; ranges files are exempt (they name an ASN once per range).
  uint64_t repeated(uint32_t source) const;

  // The rows and the sources' contributions for `source_count` sources; the
  // merge is left empty.
  MergedDirectory take(uint32_t source_count);

 private:
  struct Entry {
    std::string name;
    std::string type;
    std::string location;
    uint32_t name_source = kNone;
    uint32_t type_source = kNone;
    uint32_t location_source = kNone;
    uint32_t last_source = kNone;
    uint8_t name_rank = 0;
    bool unallocated = false;
  };

  std::unordered_map<uint32_t, Entry> entries_;
  std::vector<uint64_t> repeated_;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_MERGE_H_
