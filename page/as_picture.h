// The picture of an AS's links on its page: an inline SVG drawn by the
// server, the AS in the middle, its providers above, its customers below
// and its peer networks as a count beside it, every AS a link to its page.
#ifndef TESSARIN_PAGE_AS_PICTURE_H_
#define TESSARIN_PAGE_AS_PICTURE_H_

#include <cstddef>
#include <string>

#include "lookups/as_profile.h"

namespace tessarin {

// The most providers and customers drawn; the rest are counted.
inline constexpr size_t kMaxDrawnNeighbours = 20;

// Appends the <svg> element for `profile`: its first kMaxDrawnNeighbours
// providers and customers (the lists are already ordered by customer cone),
// each a node linking to its page, a count of those left out, and the
// number of peer networks beside the AS. Never fails.
void append_as_picture(std::string& out, const AsProfile& profile);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_AS_PICTURE_H_
