/*
 * Builds HTML fragments for an address search by appending to one string. Plain text (the note,
 * the notice) is escaped on the way in, while the dates and the lines arrive as HTML and are
 * copied unchanged.
 */
#include "page/address_lines.h"

#include "base/text.h"

namespace tessarin {

std::string address_lines_html(const std::vector<std::string>& lines,
                               std::string_view note, std::string_view dates) {
  std::string html(dates);
  if (!note.empty()) {
    html += "    <p class=\"address-note\" id=\"address-note\">";
    append_html_escaped(html, note);
    html += "</p>\n";
  }
  html += "    <ul class=\"address-lines\" id=\"address-lines\">\n";
  for (const std::string& line : lines) {
    html += "      <li>";
    // Already HTML: escaping it here would show its tags to the reader.
    html += line;
    html += "</li>\n";
  }
  html += "    </ul>";
  return html;
}

std::string address_notice_html(std::string_view message) {
  std::string html =
      "    <p class=\"address-notice\" id=\"address-notice\" role=\"alert\">";
  append_html_escaped(html, message);
  html += "</p>";
  return html;
}

}  // namespace tessarin
