// An RPKI validator's VRPs as JSON: rpki-client's (`rpki-client -j`, and the
// file its console publishes, https://console.rpki-client.org/vrps.json) and
// Routinator's `json` and `jsonext`. One object whose "roas" member lists one
// object per VRP: {"asn": 13335 or "AS13335", "prefix": "1.0.0.0/24",
// "maxLength": 24, "ta": "apnic"}, rpki-client's with "expires" too;
// jsonext names the trust anchor as "tal" in the entries of a "source" list
// instead. The other members ("metadata", "aspas", "bgpsec_keys",
// "routerKeys") are skipped.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_RPKI_JSON_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_RPKI_JSON_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// True when `head`, the start of a JSON text, holds a member "roas" whose
// value is a list (rpki-client's "metadata" also counts "roas" as a number).
bool looks_like_vrp_json(std::string_view head);

// Reads `file` from its current position to its end into `sink`: one VRP per
// item of "roas"; a rejection for an item that is not an object, lacks
// "asn", "prefix" or "maxLength", or holds one that vrp_from_fields refuses.
// The text is held in memory while it is read, never a tree of it. Throws
// SourceError naming `label` and the line and column where it failed when
// the text is not valid JSON (a cut file among others) or not an object
// with a "roas" list, or when the file cannot be read.
void read_rpki_json(std::FILE* file, const std::string& label, VrpSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_RPKI_JSON_H_
