// Decoding what a client sends: percent-escapes in the request path and the
// fields of form bodies.
#ifndef TESSARIN_SERVER_HTTP_DECODING_H_
#define TESSARIN_SERVER_HTTP_DECODING_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarin {

// Form fields in the order the body gives them; names may repeat.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Returns `text` with every "%XX" (two hex digits) replaced by its byte, and
// "+" by a space when `plus_as_space`; a "%" without two hex digits stays.
// The result is then made valid UTF-8: ill-formed sequences become U+FFFD.
std::string percent_decode_utf8(std::string_view text, bool plus_as_space);

// The fields of an application/x-www-form-urlencoded body: pairs split on
// "&", name and value on the first "=", both percent-decoded with "+" as a
// space. Empty pieces are skipped; a piece without "=" has an empty value.
FormFields decode_urlencoded(std::string_view body);

// True when a Content-Type names application/x-www-form-urlencoded (media
// type compared without regard to case, parameters ignored).
bool is_urlencoded_form(std::string_view content_type);

// The first value of field `name`, or nullopt when the form lacks it.
std::optional<std::string_view> form_field(const FormFields& form,
                                           std::string_view name);

}  // namespace tessarin

#endif  // TESSARIN_SERVER_HTTP_DECODING_H_
