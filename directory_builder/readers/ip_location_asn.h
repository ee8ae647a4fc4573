// ip-location-db's IP-range-to-ASN CSV files (npm package
// @ip-location-db/asn: asn-ipv4.csv, asn-ipv6.csv and their -num forms), one
// range per line: range start, range end, ASN, organisation.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_IP_LOCATION_ASN_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_IP_LOCATION_ASN_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// Reads every line of `file` into `sink` as a record with the ASN and the
// organisation as its name; an ASN appears once per range. Blank lines and a
// header line are skipped; malformed lines are rejected. Throws SourceError
// naming `label` when reading fails.
void read_ip_location_asn(std::FILE* file, const std::string& label,
                          RecordSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_IP_LOCATION_ASN_H_
