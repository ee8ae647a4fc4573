// The end of every record of each origin (lookups/address_records.h): its
// row of the directory, read when the origin is first met and encoded once.
#ifndef TESSARIN_LOOKUP_TOOL_ORIGIN_TAILS_H_
#define TESSARIN_LOOKUP_TOOL_ORIGIN_TAILS_H_

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lookup_tool/huge_pages.h"
#include "lookups/origin_rows.h"

namespace tessarin::lookup_tool {

class OriginTails {
 public:
  // Reads the rows of `db`, which must outlive this object, with an
  // OriginRowReader. Throws Failure as OriginRowReader does.
  explicit OriginTails(sqlite3* db);

  // The names of every column of `asn`, as stored.
  const std::vector<std::string>& columns() const { return reader_.columns(); }

  // The tail of `asn`'s records, valid until the next call. The first
  // origins are read one by one (OriginRowReader::read); once more than
  // kRowsReadAlone have been, the rest of the table is read in one pass,
  // which costs less than reading most of it row by row, the first row of
  // an ASN kept as the console keeps it without an index. Throws Failure
  // as OriginRowReader does.
  std::string_view of(int64_t asn) {
    const Slot& slot = slots_[find(asn)];
    if (slot.size != kEmpty) return {tails_.data() + slot.begin, slot.size};
    return read(asn);
  }

  // The memory `of` reads, asked of the processor ahead of time for a
  // batch of records: the slot of `asn`, then, once that is in, its text.
  void prefetch_slot(int64_t asn) const {
    __builtin_prefetch(&slots_[home(asn)]);
  }
  void prefetch_text(int64_t asn) const {
    const Slot& slot = slots_[find(asn)];
    if (slot.size == kEmpty) return;
    // Every line of it: a row of several columns spans two or three.
    const char* const text = tails_.data() + slot.begin;
    for (size_t at = 0; at < slot.size; at += 64) __builtin_prefetch(text + at);
    __builtin_prefetch(text + slot.size - 1);
  }

  // How many origins are read one by one before the rest are read at once.
  static constexpr size_t kRowsReadAlone = 4096;

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    int64_t asn = 0;
    uint32_t begin = 0;  // into tails_
    uint32_t size = kEmpty;
  };

  // Where the search for `asn` starts: a multiplicative hash.
  size_t home(int64_t asn) const {
    return static_cast<size_t>(static_cast<uint64_t>(asn) *
                               0x9E3779B97F4A7C15ULL) >>
           shift_;
  }
  // The slot of `asn`, or the empty slot where it would go.
  size_t find(int64_t asn) const {
    size_t at = home(asn);
    while (slots_[at].size != kEmpty && slots_[at].asn != asn) {
      at = (at + 1) & (slots_.size() - 1);
    }
    return at;
  }
  std::string_view read(int64_t asn);
  void keep(int64_t asn, const DirectoryRow& row);
  void read_all_rows();

  sqlite3* db_;
  OriginRowReader reader_;
  // Open addressing, a power of two, at least half empty.
  HugeVector<Slot> slots_;
  int shift_;
  size_t kept_ = 0;
  HugeVector<char> tails_;
  std::string encoded_;  // one tail, before it joins tails_
  bool read_all_ = false;
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_ORIGIN_TAILS_H_
