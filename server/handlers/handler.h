// The contract between the HTTP layer and the request handlers: what a
// handler is given and what it answers.
#ifndef TESSARIN_SERVER_HANDLERS_HANDLER_H_
#define TESSARIN_SERVER_HANDLERS_HANDLER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/handlers/answer_body.h"
#include "server/http/decoding.h"
#include "server/settings.h"

namespace tessarin {

// What a handler sees of its request: the method, the decoded path
// parameters in pattern order, the form fields of the body and the
// If-None-Match header's value (empty when absent).
struct Call {
  std::string method;
  std::vector<std::string> params;
  FormFields form;
  std::string if_none_match;
};

// How far a body writer runs before its answer starts (see Answer).
inline constexpr size_t kBodyAhead = 1024 * 1024;

// A handler's answer. Header values are stored as the ISO-8859-1 bytes that
// go on the wire; add them with add_header().
struct Answer {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  // The body, followed by `more_body` (see room_to_append). The HTTP layer
  // takes them over as they are and sends them from where they were
  // written, with Content-Length unless `chunked`.
  std::string body;
  BodyParts more_body;
  // Send the body with chunked transfer coding and without Content-Length.
  bool chunked = false;
  // When set, the body is produced while it is sent, chunked, in place of
  // `body`, by the writer on a thread of its own. The answer waits until
  // the writer has finished or written kBodyAhead bytes, so that a failure
  // by then still gets the diagnostic page; a failure later cuts the
  // answer off with a reset and a note in the request log.
  BodyWriter write_body;
};

// Adds header `name` with the UTF-8 text `value`, written as ISO-8859-1.
// Throws Failure when the value holds a CR or LF or a character above U+00FF,
// which no header can carry.
void add_header(Answer& answer, std::string_view name, std::string_view value);

// The search a form asks for: `search_term` without white space at either
// end (empty when absent) and `search_by` exactly as posted (the first
// search field, "ASN", when absent). Views into `call`.
struct SearchRequest {
  std::string_view term;
  std::string_view field;
};
SearchRequest parse_search(const Call& call);

// The prefixes `asn` announces, asked of the settings' prefix service; a
// failed lookup gives an empty list and writes its one line to the
// settings' failure lines.
std::vector<std::string> look_up_prefixes(const Settings& settings,
                                          std::string_view asn);

using Handler = Answer (*)(const Settings& settings, const Call& call);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HANDLERS_HANDLER_H_
