// The AS page, "/as/<asn>": the console's second page, in its theme.
#ifndef TESSARIN_PAGE_AS_PAGE_H_
#define TESSARIN_PAGE_AS_PAGE_H_

#include <string>
#include <string_view>

#include "lookups/as_profile.h"

namespace tessarin {

// The whole HTML document of `profile`'s AS: its directory row (every
// column labelled) or a line saying there is none, the picture of its
// links (page/as_picture.h), its providers, customers and peer networks as
// tables, its routes, its ports at Internet exchanges (page/as_exchanges.h),
// the date and source of each part, and a line naming
// `tessarin-directory --download` for each part the directory lacks but the
// exchanges, which a directory without them never mentions. At most 10 MB
// for any AS. Never fails.
std::string render_as_page(const AsProfile& profile);

// The page answering a path that names no ASN ("/as/abc"): says so, in the
// same theme, with `text` (as requested, HTML-escaped) quoted.
std::string render_no_such_as_page(std::string_view text);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_AS_PAGE_H_
