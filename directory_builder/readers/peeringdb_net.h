// PeeringDB's network listing (https://www.peeringdb.com/api/net): a JSON
// object whose "data" member lists one object per network, with "asn",
// "name" and "info_type" (or the newer "info_types" list).
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_PEERINGDB_NET_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_PEERINGDB_NET_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

// Streams `file` into `sink`, one record per network object (ASN, name,
// type), without holding the document in memory. The records' list is the
// root's "data" member or, failing that, the root itself when it is an array.
// An object without a usable "asn" is rejected. Throws SourceError naming
// `label` when the text is not valid JSON, holds no such list, or cannot be
// read.
void read_peeringdb_net(std::FILE* file, const std::string& label,
                        RecordSink& sink);

// The same for the networks of a whole PeeringDB dump in `text`: the "data"
// list of its root's "net" member; a dump without one gives no records.
void read_peeringdb_dump_net(std::string_view text, const std::string& label,
                             RecordSink& sink);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_PEERINGDB_NET_H_
