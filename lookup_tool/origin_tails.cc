#include "lookup_tool/origin_tails.h"

#include "base/failure.h"
#include "base/sqlite_handles.h"
#include "lookups/address_records.h"
#include "lookups/directory.h"

namespace tessarin::lookup_tool {
namespace {

constexpr int kInitialSlotBits = 12;
// Room for the tails of a full directory's origins, reserved at once: it is
// only address space until written, and it spares the copies of growing.
constexpr size_t kReservedTailBytes = size_t{64} << 20;

}  // namespace

OriginTails::OriginTails(sqlite3* db)
    : db_(db),
      reader_(db),
      slots_(size_t{1} << kInitialSlotBits),
      shift_(64 - kInitialSlotBits) {
  tails_.reserve(kReservedTailBytes);
}

void OriginTails::keep(int64_t asn, const DirectoryRow& row) {
  if (2 * (kept_ + 1) > slots_.size()) {
    HugeVector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    for (const Slot& slot : old) {
      if (slot.size != kEmpty) slots_[find(slot.asn)] = slot;
    }
  }
  Slot& slot = slots_[find(asn)];
  slot.asn = asn;
  slot.begin = static_cast<uint32_t>(tails_.size());
  encoded_.clear();
  append_origin_tail(encoded_, row);
  tails_.insert(tails_.end(), encoded_.begin(), encoded_.end());
  slot.size = static_cast<uint32_t>(tails_.size() - slot.begin);
  ++kept_;
}

std::string_view OriginTails::read(int64_t asn) {
  if (!read_all_ && kept_ >= kRowsReadAlone) {
    read_all_rows();
    const Slot& slot = slots_[find(asn)];
    if (slot.size != kEmpty) return {tails_.data() + slot.begin, slot.size};
  }
  // Also, after the whole table, an origin it lacks: its row is AS<n> with
  // empty fields, which the reader makes.
  keep(asn, reader_.read(asn));
  const Slot& slot = slots_[find(asn)];
  return {tails_.data() + slot.begin, slot.size};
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
      continue;
    }
    const std::optional<int64_t> asn = stored_asn_number(row[0]);
    if (asn && slots_[find(*asn)].size == kEmpty) keep(*asn, row);
  }
}

}  // namespace tessarin::lookup_tool
