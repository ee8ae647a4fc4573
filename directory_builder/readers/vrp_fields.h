// The fields of one VRP as validators write them, in JSON and CSV alike:
// an ASN ("AS13335", "13335" or a JSON number), a prefix with its length
// ("1.0.0.0/24") and a maximum length ("24"), checked and turned into the
// record a build keeps.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_VRP_FIELDS_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_VRP_FIELDS_H_

#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// Fills `vrp` (all but its trust anchor) from the three fields, `prefix`
// pointing into `prefix_text`. Returns nullptr when they make a VRP, else
// why not: an ASN that is not 0 to 4294967295 (with or without "AS"), a
// prefix without a length or that inet_pton refuses, a maximum length that
// is not a number, shorter than the prefix or longer than its family
// allows (32 for IPv4, 128 for IPv6, counted as the prefix is written).
const char* vrp_from_fields(std::string_view asn_text,
                            std::string_view prefix_text,
                            std::string_view max_length_text, VrpRecord& vrp);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_VRP_FIELDS_H_
