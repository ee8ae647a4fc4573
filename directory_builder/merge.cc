#include "directory_builder/merge.h"

#include <algorithm>
#include <utility>

#include "base/asn_text.h"

namespace tessarin::directory_builder {
namespace {

// How much a source's name is trusted: PeeringDB's is the one its network
// chose to show its peers; the registry's is the registered handle with its
// holder; an IP range's organisation is a third party's guess.
uint8_t name_rank(SourceFormat format) {
  switch (format) {
    case SourceFormat::kPeeringDbNet:
    case SourceFormat::kPeeringDbDump:  // its networks
      return 3;
    case SourceFormat::kRipeAsNames:
      return 2;
    case SourceFormat::kIpLocationAsn:
      return 1;
    case SourceFormat::kRisWhoisDump:        // routes carry no names
    case SourceFormat::kRpkiVrps:            // nor do VRPs
    case SourceFormat::kAsRelationships:     // nor links
    case SourceFormat::kPeeringDbExchanges:  // nor exchanges
      return 0;
  }
  return 0;
}

// A later non-empty value replaces the stored one. The same value again
// leaves the credit with the source that gave it first, so that a source's
// count of filled rows says what it added, not what it repeated.
void refine(std::string& stored, uint32_t& stored_source,
            const std::string& value, uint32_t source) {
  if (value.empty()) return;
  if (value != stored || stored_source == DirectoryMerge::kNone) {
    stored = value;
    stored_source = source;
  }
}

}  // namespace

// Room for a whole registry from the start: growing the table through a
// dozen rehashes costs more than the buckets of a small build.
DirectoryMerge::DirectoryMerge() { entries_.reserve(1 << 17); }

void DirectoryMerge::add(const Record& record, SourceFormat format,
                         uint32_t source) {
  Entry& entry = entries_[record.asn];
  if (entry.last_source == source && format != SourceFormat::kIpLocationAsn) {
    if (repeated_.size() <= source) repeated_.resize(source + 1);
    ++repeated_[source];
  }
  entry.last_source = source;

  const uint8_t rank = name_rank(format);
  if (rank > entry.name_rank && !record.name.empty()) {
    entry.name_rank = rank;
    entry.name_source = kNone;  // set below, with the value
  }
  if (rank == entry.name_rank) {
    refine(entry.name, entry.name_source, record.name, source);
  }
  if (format == SourceFormat::kPeeringDbNet ||
      format == SourceFormat::kPeeringDbDump) {
    refine(entry.type, entry.type_source, record.type, source);
  }
  if (format == SourceFormat::kRipeAsNames) {
    // The registry decides allocation, and its later word is the current one.
    entry.unallocated = record.unallocated;
    refine(entry.location, entry.location_source, record.location, source);
  }
}

uint64_t DirectoryMerge::repeated(uint32_t source) const {
  return source < repeated_.size() ? repeated_[source] : 0;
}

MergedDirectory DirectoryMerge::take(uint32_t source_count) {
  std::vector<uint32_t> numbers;
  numbers.reserve(entries_.size());
  for (const auto& [asn, entry] : entries_) numbers.push_back(asn);
  // The console lists rows in table order, so the table is written sorted.
  std::sort(numbers.begin(), numbers.end());

  MergedDirectory merged;
  merged.filled.assign(source_count, 0);
  merged.rows.reserve(numbers.size());
  for (uint32_t asn : numbers) {
    Entry& entry = entries_[asn];
    if (entry.unallocated) {
      ++merged.left_out;
      continue;
    }
    for (uint32_t s = 0; s < source_count; ++s) {
      if (entry.name_source == s || entry.type_source == s ||
          entry.location_source == s) {
        ++merged.filled[s];
      }
    }
    merged.rows.push_back({asn_text(asn), std::move(entry.name),
                           std::move(entry.type), std::move(entry.location),
                           asn});
  }
  entries_.clear();
  repeated_.clear();
  return merged;
}

}  // namespace tessarin::directory_builder
