// The records of the address search's export: one CSV record per term,
// route and origin, written by the console's export and by tessarin-lookup
// alike, so that a file from either can be joined with the other.
#ifndef TESSARIN_LOOKUPS_ADDRESS_RECORDS_H_
#define TESSARIN_LOOKUPS_ADDRESS_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/directory_row.h"

namespace tessarin {

// Appends the header record: query, prefix, peers, rpki, exchange, then the
// name of every column of the directory's `asn` table, ended by CRLF.
void append_address_header(std::string& out,
                           const std::vector<std::string>& columns);

// Appends the end that every record of one origin shares: each value of its
// directory row (OriginRowReader::read) as a field, each after a comma.
void append_origin_tail(std::string& out, const DirectoryRow& row);

// Appends the record of one route and origin: the term as written, the
// route's prefix as stored, the origin's peers and validation state (empty
// where none is stored), an empty exchange, then the origin's tail as
// append_origin_tail wrote it, ended by CRLF.
void append_route_record(std::string& out, std::string_view term,
                         std::string_view prefix, int64_t peers,
                         std::string_view rpki, std::string_view tail);

// Appends the record of a term in a peering LAN, or of a LAN inside a
// prefix term: the term as written, the LAN's prefix as stored, empty peers
// and state, the exchange's name, then `tail`: the member's tail as
// append_origin_tail wrote it when the term is the member's port, else
// empty_tail(columns), ended by CRLF.
void append_lan_record(std::string& out, std::string_view term,
                       std::string_view lan_prefix,
                       std::string_view exchange_name, std::string_view tail);

// The tail of a record without a directory row: an empty field for each of
// `columns` columns of `asn`.
std::string empty_tail(size_t columns);

// Appends the record of a term that no route or peering LAN touches: the
// term, then an empty field for the prefix, peers, state, exchange and each
// of `columns` columns of `asn`, ended by CRLF.
void append_untouched_record(std::string& out, std::string_view term,
                             size_t columns);

}  // namespace tessarin

#endif  // TESSARIN_LOOKUPS_ADDRESS_RECORDS_H_
