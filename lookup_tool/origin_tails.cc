#include "lookup_tool/origin_tails.h"

#include <algorithm>
#include <stdexcept>

#include "base/failure.h"
#include "base/sqlite_handles.h"
#include "lookups/address_records.h"
#include "lookups/directory.h"

namespace tessarin::lookup_tool {
namespace {

constexpr int kInitialSlotBits = 12;
// Room made ahead for at most this many rows; past them the table grows
// as it fills.
constexpr size_t kMostRowsMadeRoomFor = size_t{1} << 22;

}  // namespace

const OriginTails::Slot* OriginTails::Table::find(int64_t asn) const {
  const size_t mask = slots.size() - 1;
  for (size_t at = home(asn);; at = (at + 1) & mask) {
    const Slot& slot = slots[at];
    if (slot.size.load(std::memory_order_acquire) == kEmpty) return nullptr;
    if (slot.asn == asn) return &slot;
  }
}

OriginTails::Slot& OriginTails::Table::place(int64_t asn) {
  const size_t mask = slots.size() - 1;
  size_t at = home(asn);
  while (slots[at].size.load(std::memory_order_relaxed) != kEmpty) {
    at = (at + 1) & mask;
  }
  return slots[at];
}

OriginTails::OriginTails(sqlite3* db) : db_(db), reader_(db) {
  tables_.push_back(std::make_unique<Table>(kInitialSlotBits));
  table_.store(tables_.back().get(), std::memory_order_release);
}

uint32_t OriginTails::store(std::string_view text) {
  if (blocks_ == 0 ||
      texts_[blocks_ - 1].capacity() - texts_[blocks_ - 1].size() <
          text.size()) {
    if (blocks_ == kMostBlocks) throw std::length_error("too many ASN rows");
    // A text longer than a block starts a block of its own.
    texts_[blocks_++].reserve(std::max(kBlockBytes, text.size()));
  }
  HugeVector<char>& block = texts_[blocks_ - 1];
  const size_t at = block.size();
  block.insert(block.end(), text.begin(), text.end());
  return static_cast<uint32_t>((blocks_ - 1) << kBlockBits | at);
}

void OriginTails::make_room(size_t entries) {
  const Table& current = *tables_.back();
  if (current.holds(entries)) return;
  int bits = 64 - current.shift + 1;
  while ((size_t{3} << bits) < 4 * entries) ++bits;
  // Readers go on in the old table until they load the new one; both
  // hold the same texts.
  auto larger = std::make_unique<Table>(bits);
  for (const Slot& slot : current.slots) {
    const uint32_t size = slot.size.load(std::memory_order_relaxed);
    if (size == kEmpty) continue;
    Slot& copy = larger->place(slot.asn);
    copy.asn = slot.asn;
    copy.text_at = slot.text_at;
    copy.size.store(size, std::memory_order_relaxed);
  }
  tables_.push_back(std::move(larger));
  table_.store(tables_.back().get(), std::memory_order_release);
}

void OriginTails::keep(int64_t asn, const DirectoryRow& row) {
  make_room(kept_ + 1);
  encoded_.clear();
  append_origin_tail(encoded_, row);
  Slot& slot = tables_.back()->place(asn);
  slot.asn = asn;
  slot.text_at = store(encoded_);
  slot.size.store(static_cast<uint32_t>(encoded_.size()),
                  std::memory_order_release);
  ++kept_;
}

std::string_view OriginTails::read(int64_t asn) {
  std::lock_guard lock(reading_);
  // Another thread may have read it since the lookup without the lock.
  if (const Slot* slot = table().find(asn)) return text_of(*slot);
  if (!read_all_ && kept_ >= kRowsReadAlone) {
    read_all_rows();
    if (const Slot* slot = table().find(asn)) return text_of(*slot);
  }
  // An origin the table lacks: its row is AS<n> with empty fields. Once
  // every row of the table is read, a search for it would only find that
  // out again (several seeks, one for each form an ASN is stored in,
  // under the lock); while a row may be unread, the reader looks.
  keep(asn, read_all_ && unread_rows_ == 0
                ? missing_origin_row(asn, columns().size())
                : reader_.read(asn));
  return text_of(*table().find(asn));
}

void OriginTails::read_all() {
  std::lock_guard lock(reading_);
  if (read_all_) return;
  // Room for every row and some origins without one, made at once: the
  // tables grown to it by doubling would fill twice the memory.
  Statement count =
      prepare_directory_statement(db_, "SELECT count(*) FROM asn");
  if (step_directory(db_, count.get(), "count rows")) {
    const auto rows = static_cast<size_t>(
        std::max<sqlite3_int64>(sqlite3_column_int64(count.get(), 0), 0));
    make_room(std::min(rows + rows / 8, kMostRowsMadeRoomFor));
  }
  read_all_rows();
}

void OriginTails::read_all_rows() {
  read_all_ = true;
  Statement statement = prepare_directory_statement(db_, "SELECT * FROM asn");
  DirectoryRow row(columns().size());
  while (step_directory(db_, statement.get(), "read rows")) {
    try {
      read_directory_row(db_, statement.get(), row);
    } catch (const Failure&) {
      // A row the console could not read either (text that is not UTF-8):
      // left to be read alone, and to fail as it does, if it is asked for.
      ++unread_rows_;
      continue;
    }
    const std::optional<int64_t> asn = stored_asn_number(row[0]);
    if (asn && table().find(*asn) == nullptr) keep(*asn, row);
  }
}

}  // namespace tessarin::lookup_tool
