// Turning the bytes a source gives for a name into the text stored: UTF-8
// from Latin-1 where needed, HTML character references decoded, control
// characters blanked and the ends trimmed.
#ifndef TESSARIN_DIRECTORY_BUILDER_READERS_NAME_TEXT_H_
#define TESSARIN_DIRECTORY_BUILDER_READERS_NAME_TEXT_H_

#include <string>
#include <string_view>

namespace tessarin::directory_builder {

// `bytes` unchanged when it is well-formed UTF-8; otherwise every byte read
// as ISO-8859-1 and written as UTF-8.
std::string utf8_from_utf8_or_latin1(std::string_view bytes);

// Decodes &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric references
// (&#233; &#xE9;) into UTF-8. A reference that is unknown, unterminated or
// names no valid scalar value (0, surrogates, past U+10FFFF) stays as written.
std::string decode_html_entities(std::string_view text);

// The stored form of a name or type: entities decoded, C0 controls and DEL
// turned into spaces, white space trimmed from both ends. `text` must be UTF-8.
std::string clean_name(std::string_view text);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_READERS_NAME_TEXT_H_
