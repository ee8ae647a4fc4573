// Every ASN the console prints outside the page's fixed mark-up is a link to
// that AS's page, "/as/<number>".
#ifndef TESSARIN_PAGE_ASN_LINKS_H_
#define TESSARIN_PAGE_ASN_LINKS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin {

// The path of the AS page of `asn`: "/as/13335".
std::string as_page_path(uint32_t asn);

// Appends `<a href="/as/13335">AS13335</a>`, or with `text` given that text
// (HTML-escaped) as the link's words.
void append_asn_link(std::string& out, uint32_t asn);
void append_asn_link(std::string& out, uint32_t asn, std::string_view text);

// The ASN that `text` names when it is a bare number or "AS" followed by
// one, in any letter case, with no other character ("13335", "AS13335",
// "as13335"), from 0 to 4294967295; nullopt for anything else.
std::optional<uint32_t> asn_in_text(std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_ASN_LINKS_H_
