// The two written forms of an ASN's prefix list: the bare HTML fragment of
// "/ranges/<asn>" and the JSON document of "/ranges_json/<asn>".
#ifndef TESSARIN_SERVER_HANDLERS_PREFIX_DOCUMENTS_H_
#define TESSARIN_SERVER_HANDLERS_PREFIX_DOCUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

// "<h1>Prefixes for ASN</h1><ul><li>P</li>...</ul><a href='/'>Back</a>",
// every inserted text HTML-escaped; no line break anywhere.
std::string prefix_fragment(std::string_view asn,
                            const std::vector<std::string>& prefixes);

// {"asn": ..., "prefixes": [...]} indented by two spaces, pure ASCII (\u
// escapes in lower-case hex, surrogate pairs above U+FFFF), one final line
// feed. Ill-formed UTF-8 in the inputs is written as U+FFFD.
std::string prefix_json_document(std::string_view asn,
                                 const std::vector<std::string>& prefixes);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_PREFIX_DOCUMENTS_H_
