// The text a reader sees of an HTML fragment, for tests that check words
// rather than mark-up.
#ifndef TESSARIN_TESTS_HTML_TEXT_H_
#define TESSARIN_TESTS_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace tessarin {

// `html` with its tags removed and the console's escapes (&amp; &lt; &gt;
// &#34; &#39;) read back.
inline std::string text_of_html(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kEscapes[] = {
      {"&amp;", '&'},
      {"&lt;", '<'},
      {"&gt;", '>'},
      {"&#34;", '"'},
      {"&#39;", '\''}};
  std::string text;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const size_t end = html.find('>', i);
      i = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    bool escaped = false;
    for (const auto& [name, c] : kEscapes) {
      if (html.substr(i).starts_with(name)) {
        text += c;
        i += name.size();
        escaped = true;
        break;
      }
    }
    if (!escaped) text += html[i++];
  }
  return text;
}

}  // namespace tessarin

#endif  // TESSARIN_TESTS_HTML_TEXT_H_
