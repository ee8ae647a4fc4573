// PeeringDB's exchange listings (https://www.peeringdb.com/api/ix, ixlan,
// ixpfx, netixlan): a JSON object whose "data" member lists the objects;
// and a whole PeeringDB dump, one JSON object holding such answers side by
// side under the objects' names ({"ix": {"data": [...]}, "net": ...}).
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_PEERINGDB_EXCHANGES_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_PEERINGDB_EXCHANGES_H_

#include <optional>
#include <string>
#include <string_view>

#include "directory_builder/readers/padded_text.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {

enum class PeeringDbObject { kIx, kIxLan, kIxPrefix, kNetIxLan };

// The exchange object a listing's first record (in `head`, the first bytes
// of the text) is: `netixlan` has "ixlan_id" and "ipaddr4" or "ipaddr6";
// `ixpfx` "ixlan_id" and "prefix"; `ixlan` "ix_id" without "asn"; `ix`
// "name", "city" and "country" without "asn", "address1" or "latitude" (which
// a network, an organisation or a facility would have). nullopt for any
// other listing, a network's (`net`) among them.
std::optional<PeeringDbObject> peeringdb_exchange_object(std::string_view head);

// Whether `head` opens a PeeringDB dump: a JSON object whose first member
// is an object named as one of PeeringDB's ("ix", "net", "org", ...); an API
// answer's first member is its "data" list.
bool looks_like_peeringdb_dump(std::string_view head);

// Reads `text`, one exchange listing (the object told by its first record, as
// peeringdb_exchange_object does) or, when `dump` is set, the `ix`, `ixlan`,
// `ixpfx` and `netixlan` members of a dump, any of which may be missing,
// into `sink`. An object without a usable id or reference, or with a prefix
// or address that does not parse, is rejected; a port's other address is
// still read. Throws SourceError naming `label` when the text is not valid
// JSON or is no such listing.
void read_peeringdb_exchanges(const PaddedText& text, const std::string& label,
                              bool dump, ExchangeSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_PEERINGDB_EXCHANGES_H_
