// The end of every record of each origin (lookups/address_records.h): its
// row of the directory, read when the origin is first met and encoded once,
// for any number of threads at once.
#ifndef TESSARIN_LOOKUP_TOOL_ORIGIN_TAILS_H_
#define TESSARIN_LOOKUP_TOOL_ORIGIN_TAILS_H_

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

  // The tail of `asn`'s records, valid as long as this object. Safe to
  // call from several threads: a tail read before is found without a lock;
  // a new one is read under one. The first origins are read one by one
  // (OriginRowReader::read); once more than kRowsReadAlone have been, the
  // rest of the table is read in one pass, which costs less than reading
  // most of it row by row, the first row of an ASN kept as the console
  // keeps it without an index. Throws Failure as OriginRowReader does.
  std::string_view of(int64_t asn) {
    if (const Slot* slot = table().find(asn)) return text_of(*slot);
    return read(asn);
  }

  // Reads every row of the table now, as `of` does once kRowsReadAlone
  // origins have been read: for a run that will meet most of them, which
  // can then read them while it does other work. Safe to call from any
  // thread. Throws Failure as `of` does.
  void read_all();

  // The memory `of` reads, asked of the processor ahead of time for a
  // batch of records: the slot of `asn`, then, once that is in, its text.
  void prefetch_slot(int64_t asn) const {
    const Table& table = this->table();
    __builtin_prefetch(&table.slots[table.home(asn)]);
  }
  void prefetch_text(int64_t asn) const {
    const Slot* slot = table().find(asn);
    if (slot == nullptr) return;
    // Every line of it: a row of several columns spans two or three.
    const char* const text = text_of(*slot).data();
    const uint32_t size = slot->size.load(std::memory_order_relaxed);
    for (size_t at = 0; at < size; at += 64) __builtin_prefetch(text + at);
    __builtin_prefetch(text + size - 1);
  }

  // How many origins are read one by one before the rest are read at once.
  static constexpr size_t kRowsReadAlone = 4096;
  // An input this large meets more origins than that, after which the
  // whole table is read anyway: the program reads it at once (read_all),
  // beside the routes, instead of holding up every thread that meets a
  // new origin in the middle of the answers.
  static constexpr size_t kInputBytesToReadAll = size_t{1} << 20;

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  // A slot is written once, under the lock: its ASN and text first, then
  // its size, which readers load before anything else.
  struct Slot {
    std::atomic<uint32_t> size{kEmpty};
    uint32_t text_at = 0;  // where its text is among the blocks of texts
    int64_t asn = 0;
  };
  // Open addressing, a power of two, at most three quarters full; replaced
  // by one twice as large when full, the old one kept for readers still in
  // it.
  struct Table {
    explicit Table(int bits) : slots(size_t{1} << bits), shift(64 - bits) {}
    // Where the search for `asn` starts: a multiplicative hash.
    size_t home(int64_t asn) const {
      return static_cast<size_t>(static_cast<uint64_t>(asn) *
                                 0x9E3779B97F4A7C15ULL) >>
             shift;
    }
    // The full slot of `asn`, or null.
    const Slot* find(int64_t asn) const;
    // The empty slot where `asn` goes; it must not be there.
    Slot& place(int64_t asn);
    // Whether it holds `entries` slots full.
    bool holds(size_t entries) const { return 4 * entries <= 3 * slots.size(); }
    HugeVector<Slot> slots;
    int shift;
  };

  // The texts are kept in blocks of kBlockBytes that are never moved once
  // written, a text at a place (Slot::text_at) whose top bits number its
  // block; a text longer than a block has one of its own.
  static constexpr int kBlockBits = 26;
  static constexpr size_t kBlockBytes = size_t{1} << kBlockBits;
  static constexpr size_t kMostBlocks = size_t{1} << (32 - kBlockBits);

  std::string_view text_of(const Slot& slot) const {
    return {texts_[slot.text_at >> kBlockBits].data() +
                (slot.text_at & (kBlockBytes - 1)),
            slot.size.load(std::memory_order_relaxed)};
  }
  const Table& table() const { return *table_.load(std::memory_order_acquire); }
  std::string_view read(int64_t asn);
  // Under the lock: keeps `row` as the tail of `asn`.
  void keep(int64_t asn, const DirectoryRow& row);
  // Under the lock: copies `text` where it stays for the object's life;
  // returns where (Slot::text_at).
  uint32_t store(std::string_view text);
  // Under the lock: makes the table hold `entries` slots full.
  void make_room(size_t entries);
  void read_all_rows();

  sqlite3* db_;
  std::mutex reading_;  // the reader, the tables' writes and the texts
  OriginRowReader reader_;
  std::vector<std::unique_ptr<Table>> tables_;  // the current one last
  std::atomic<const Table*> table_;
  size_t kept_ = 0;
  // Readers call data() of a block while the lock's holder appends to it
  // within its capacity, which leaves data() as it is.
  std::array<HugeVector<char>, kMostBlocks> texts_;
  size_t blocks_ = 0;
  std::string encoded_;  // one tail, before it is stored
  bool read_all_ = false;
  size_t unread_rows_ = 0;  // rows the whole table's reading left out
};

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_ORIGIN_TAILS_H_
