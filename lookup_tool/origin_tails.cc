#include "lookup_tool/origin_tails.h"

#include <algorithm>

#include "base/failure.h"
#include "base/sqlite_handles.h"
#include "lookups/address_records.h"
#include "lookups/directory.h"

namespace tessarin::lookup_tool {
namespace {

constexpr int kInitialSlotBits = 12;
// Room for the tails of a full directory's origins, reserved a block at a
// time: it is only address space until written.
constexpr size_t kTextBlockBytes = size_t{64} << 20;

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

const char* OriginTails::store(std::string_view text) {
  if (texts_.empty() ||
      texts_.back().capacity() - texts_.back().size() < text.size()) {
    texts_.emplace_back().reserve(std::max(kTextBlockBytes, text.size()));
  }
  HugeVector<char>& block = texts_.back();
  const size_t begin = block.size();
  block.insert(block.end(), text.begin(), text.end());
  return block.data() + begin;
}

void OriginTails::keep(int64_t asn, const DirectoryRow& row) {
  Table& current = *tables_.back();
  if (2 * (kept_ + 1) > current.slots.size()) {
    // Readers go on in the old table until they load the new one; both
    // hold the same texts.
    auto larger = std::make_unique<Table>(64 - current.shift + 1);
    for (const Slot& slot : current.slots) {
      const uint32_t size = slot.size.load(std::memory_order_relaxed);
      if (size == kEmpty) continue;
      Slot& copy = larger->place(slot.asn);
      copy.asn = slot.asn;
      copy.text_begin = slot.text_begin;
      copy.size.store(size, std::memory_order_relaxed);
    }
    tables_.push_back(std::move(larger));
    table_.store(tables_.back().get(), std::memory_order_release);
  }
  encoded_.clear();
  append_origin_tail(encoded_, row);
  Slot& slot = tables_.back()->place(asn);
  slot.asn = asn;
  slot.text_begin = store(encoded_);
  slot.size.store(static_cast<uint32_t>(encoded_.size()),
                  std::memory_order_release);
  ++kept_;
}

std::string_view OriginTails::read(int64_t asn) {
  std::lock_guard lock(reading_);
  // Another thread may have read it since the lookup without the lock.
  if (const Slot* slot = table().find(asn)) return slot->text();
  if (!read_all_ && kept_ >= kRowsReadAlone) {
    read_all_rows();
    if (const Slot* slot = table().find(asn)) return slot->text();
  }
  // An origin the table lacks: its row is AS<n> with empty fields. Once
  // every row of the table is read, a search for it would only find that
  // out again (several seeks, one for each form an ASN is stored in,
  // under the lock); while a row may be unread, the reader looks.
  keep(asn, read_all_ && unread_rows_ == 0
                ? missing_origin_row(asn, columns().size())
                : reader_.read(asn));
  return table().find(asn)->text();
}

void OriginTails::read_all() {
  std::lock_guard lock(reading_);
  if (!read_all_) read_all_rows();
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
