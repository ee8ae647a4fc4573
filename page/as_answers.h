// The AS page's two machine answers, written while they are sent: every
// fact of one AS as a JSON document, and every link of it as CSV, with no
// page limit and never held whole.
//
// The JSON document, byte for byte (one member a line at the top, one
// entry a line in each array; ", " and ": " between and within them; ASCII
// only, base/json_text.h; a line feed at the end):
//
//   {
//     "asn": 64500,
//     "row": {"asn": "AS64500", "name": "Example", ...},
//     "counts": {"providers": 1, "customers": 2, "peer_networks": 0,
//                "customer_cone": 3},          <- one line in the document
//     "providers": [
//       {"asn": 64501, "customer_cone": 9, "source": "bgp", "row": {...}}
//     ],
//     "customers": [],
//     "peer_networks": [],
//     "routes": [
//       {"prefix": "192.0.2.0/24", "peers": 120, "rpki": "valid"}
//     ],
//     "exchanges": [
//       {"id": 1, "name": "Example-IX", "city": "Frankfurt", "country": "DE",
//        "ports": [{"address": "192.0.2.7", "lan": 5, "speed": 100000,
//                   "route_server": true, "operational": true}]}
//     ],                                       <- one line an exchange
//     "sources": [
//       {"source": "ris-v4", "date": "2026-12-17", "date_is": "data"}
//     ]
//   }
//
// "row" is the AS's row of the `asn` table keyed by column name, each value
// in its stored type (integers and reals as numbers, text as strings, NULL
// as null), or null when the directory has no row for it; a neighbour's
// "row" likewise. Where the directory holds no links, "counts" and the three
// relations are null; where it has no routes table, "routes" is null; an
// empty array means the directory knows of none. Each relation lists every
// neighbour ordered by customer cone (largest first), then ASN; "source" is
// the publisher's account of the link, null where it gives none; the routes
// come IPv4 first, then IPv6, each in address order, "rpki" null where the
// directory holds no state. "exchanges" holds every port of the AS at an
// Internet exchange, grouped by exchange in the page's order (exchange
// name, id, then each port by LAN and address, IPv4 first); "name", "city"
// and "country" are strings, "" where PeeringDB gives none, "speed" is in
// Mbit/s (0 unknown), and a port not in service is still listed, with
// "operational": false; "exchanges" is null where the directory has no
// exchange tables. "sources" names each downloaded source with the
// date of its data ("date_is": "data") or, where that is unknown, the day
// it was fetched ("fetched"); "date" and "date_is" are null when neither
// can be read, and the array is empty for a directory built from files.
#ifndef TESSARIN_PAGE_AS_ANSWERS_H_
#define TESSARIN_PAGE_AS_ANSWERS_H_

#include <cstdint>

#include "base/body_sink.h"
#include "lookups/as_walk.h"

namespace tessarin {

// Writes the JSON document above for `asn` into `sink`, reading it through
// `walk`. Throws Failure on an engine failure, and what the sink throws
// when the client has gone.
void write_as_json(AsWalk& walk, uint32_t asn, BodySink& sink);

// Writes every link of `asn` as CSV into `sink`: the header "relation"
// followed by the `asn` table's column names, then one record per
// neighbour, providers, customers and peer networks in turn, each in the
// page's order: the relation ("provider", "customer" or "peer_network"),
// then the neighbour's directory row, or for a neighbour without one
// "AS<n>" and empty fields. Only the header without links. Throws as
// write_as_json.
void write_links_csv(AsWalk& walk, uint32_t asn, BodySink& sink);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_AS_ANSWERS_H_
