// The form fields of a request as cpp-httplib delivers it.
#ifndef TESSARIN_SERVER_HTTP_REQUEST_FORMS_H_
#define TESSARIN_SERVER_HTTP_REQUEST_FORMS_H_

#include "server/http/decoding.h"
#include "server/http/httplib_adapter.h"

namespace tessarin {

// The form fields of a body the library has already read: urlencoded, or
// the multipart parts without a file name. Other bodies give none. Names and
// values are valid UTF-8 (ill-formed sequences become U+FFFD).
FormFields form_of_read_body(const httplib::Request& req);

// Reads the whole body through `reader` into `form`, keeping form fields
// only, as above. Returns false when the body cannot be read.
bool read_form_body(const httplib::Request& req,
                    const httplib::ContentReader& reader, FormFields& form);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_REQUEST_FORMS_H_
