// The request handlers, one per route.
#ifndef TESSARIN_SERVER_HANDLERS_H_
#define TESSARIN_SERVER_HANDLERS_H_

#include "server/handler.h"

namespace tessarin {

// "/": the console page; a POST searches the directory with the form's
// `search_term` (trimmed) and `search_by` (default "ASN"). Directory
// failures propagate.
Answer home(const Call& call);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_H_
