// JSON text written piece by piece, for documents streamed while they are
// sent: strings in the same escaped, ASCII-only form the console's other
// JSON document takes from its library (see server/handlers/prefix_pages.cc),
// and directory values with their stored type kept.
#ifndef TESSARIN_BASE_JSON_TEXT_H_
#define TESSARIN_BASE_JSON_TEXT_H_

#include <string>
#include <string_view>

#include "base/directory_row.h"

namespace tessarin {

// Appends `text` as a JSON string in double quotes, pure ASCII: the quote,
// the backslash and the controls \b \f \n \r \t as two-character escapes, every
// other code point below U+0020 and from U+007F up as \u escapes with
// lower-case hex (two, a surrogate pair, above U+FFFF). An ill-formed UTF-8
// sequence is written as \ufffd, one per maximal ill-formed subpart
// (next_code_point).
void append_json_string(std::string& out, std::string_view text);

// Appends a directory value as JSON: NULL as null, an integer as its
// number text, text as a string, a real as its number text (the shortest
// that reads back the same, base/text.h); an infinite real, which JSON
// cannot write, as null, as the JSON library and browsers' JSON.stringify
// write it (1e999 would read back as infinite in some readers but is
// refused by others, the library among them).
void append_json_value(std::string& out, const DirectoryValue& value);

}  // namespace tessarin

#endif  // TESSARIN_BASE_JSON_TEXT_H_
