// The pieces every lookup of the 16-byte address form shares
// (base/ip_prefix.h): binding an address or a length to a statement,
// reading one back, and the ranges of first addresses that hold what lies
// inside a prefix.
#ifndef TESSARIN_LOOKUPS_ADDRESS_RANGES_H_
#define TESSARIN_LOOKUPS_ADDRESS_RANGES_H_

#include <sqlite3.h>

#include <utility>
#include <vector>

#include "base/ip_prefix.h"

namespace tessarin {

// Binds `address` as a 16-byte blob to parameter `index`, without a copy:
// it must outlive every step of the statement. Throws Failure on an engine
// failure.
void bind_address(sqlite3* db, sqlite3_stmt* statement, int index,
                  const Address16& address);

// The 16-byte address in column `column` of the current result row; all
// zeros when the column holds anything but 16 bytes.
Address16 column_address(sqlite3_stmt* statement, int column);

// Binds a prefix length. Throws Failure on an engine failure.
void bind_bits(sqlite3* db, sqlite3_stmt* statement, int index, int bits);

// The ranges of `first` that hold the prefixes inside `term` of its own
// family: its own range, less, for an IPv6 term, the block where IPv4
// lives (::ffff:0:0/96), whose prefixes an IPv6 term such as ::/0 does not
// hold. No IPv6 prefix starts inside that block, since its host bits would
// have to be set.
std::vector<std::pair<Address16, Address16>> ranges_inside(
    const IpPrefix& term);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ADDRESS_RANGES_H_
