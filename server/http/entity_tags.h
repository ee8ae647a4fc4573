// Conditional requests on entity tags: whether a client's cached copy is the
// one an answer would send (RFC 9110, section 13.1.2).
#ifndef TESSARIN_SERVER_HTTP_ENTITY_TAGS_H_
#define TESSARIN_SERVER_HTTP_ENTITY_TAGS_H_

#include <string_view>

namespace tessarin {

// True when the If-None-Match value `field` names `etag` (a quoted strong
// tag such as "\"3f2a\""), "W/" prefixes ignored as the weak comparison
// asks, or is "*". False for a value that is not a list of entity tags
// from the first element it cannot read: the answer is then sent whole,
// which is never wrong.
bool if_none_match_names(std::string_view field, std::string_view etag);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_ENTITY_TAGS_H_
