/*
 * Moves 16-byte addresses and prefix lengths in and out of SQLite statements, and works out which
 * spans of first addresses a search inside a prefix must scan. The bind helpers turn an SQLite
 * error code into a failure through fail_directory, while reading a column back reports nothing
 * and yields zeros instead.
 */
#include "lookups/address_ranges.h"

#include <algorithm>
#include <cstring>

#include "lookups/directory.h"

namespace tessarin {

void bind_address(sqlite3* db, sqlite3_stmt* statement, int index,
                  const Address16& address) {
  const int code =
      sqlite3_bind_blob(statement, index, address.data(),
                        static_cast<int>(address.size()), SQLITE_STATIC);
  if (code != SQLITE_OK) fail_directory(db, code, "bind address");
}

Address16 column_address(sqlite3_stmt* statement, int column) {
  Address16 address{};
  const void* bytes = sqlite3_column_blob(statement, column);
  if (bytes != nullptr && sqlite3_column_bytes(statement, column) == 16) {
    std::memcpy(address.data(), bytes, address.size());
  }
  return address;
}

void bind_bits(sqlite3* db, sqlite3_stmt* statement, int index, int bits) {
  const int code = sqlite3_bind_int(statement, index, bits);
  if (code != SQLITE_OK) fail_directory(db, code, "bind prefix length");
}

std::vector<std::pair<Address16, Address16>> ranges_inside(
    const IpPrefix& term) {
  if (term.is_v4) return {{term.first, term.last}};
  Address16 below_v4{};  // ::fffe:ffff:ffff, the last before ::ffff:0:0
  Address16 above_v4{};  // ::1:0:0:0, the first after ::ffff:ffff:ffff
  for (int i = 10; i < 16; ++i) below_v4[i] = 0xff;
  below_v4[11] = 0xfe;
  above_v4[9] = 1;
  // At most two ranges result. ::/0 gives :: to ::fffe:ffff:ffff and ::1:0:0:0 to the top;
  // 2001:db8::/32 starts above the block, so it gives just its own range.
  std::vector<std::pair<Address16, Address16>> ranges;
  if (term.first <= below_v4) {
    ranges.emplace_back(term.first, std::min(term.last, below_v4));
  }
  if (above_v4 <= term.last) {
    ranges.emplace_back(std::max(term.first, above_v4), term.last);
  }
  return ranges;
}

}  // namespace tessarin
