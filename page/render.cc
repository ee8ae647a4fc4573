#include "page/render.h"

#include <kainjow/mustache.hpp>
#include <type_traits>

#include "page/text.h"

namespace tessarin {
namespace {

// A value as the page writes it: numbers as number text, NULL as "None".
void append_value_text(std::string& out, const DirectoryValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "None";
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += v;
        } else {
          append_number_text(out, v);
        }
      },
      value);
}

void append_cell(std::string& out, const DirectoryValue& value) {
  out += "<td>";
  if (const auto* text = std::get_if<std::string>(&value)) {
    append_html_escaped(out, *text);
  } else {
    append_value_text(out, value);  // numbers and "None" need no escaping
  }
  out += "</td>";
}

const DirectoryValue kNull;

}  // namespace

void append_result_row(std::string& out, const DirectoryRow& row) {
  out += "          <tr>";
  for (size_t i = 0; i < 4; ++i)
    append_cell(out, i < row.size() ? row[i] : kNull);
  std::string asn;
  append_value_text(asn, row.empty() ? kNull : row[0]);
  out +=
      "<td><button class=\"btn btn-primary btn-sm\" onclick=\"openRangesModal(";
  append_html_escaped(out, script_string_literal(asn));
  out += ")\">Ranges</button></td></tr>\n";
}

std::string render_page(const PageInputs& inputs) {
  kainjow::mustache::mustache page{std::string(HTML_TEMPLATE)};
  page.set_custom_escape(
      [](const std::string& text) { return html_escape(text); });

  kainjow::mustache::data data;
  data.set("search_term", std::string(inputs.search_term));
  data.set("search_by", std::string(inputs.search_by));
  data.set("by_asn", inputs.search_by == "ASN");
  data.set("by_name", inputs.search_by == "Name");
  data.set("by_type", inputs.search_by == "Type");
  data.set("by_location", inputs.search_by == "Location");
  data.set("has_results", inputs.has_results);
  data.set("has_rows", inputs.row_count > 0);
  data.set("result_rows", std::string(inputs.result_rows));

  std::string out;
  out.reserve(HTML_TEMPLATE.size() + inputs.result_rows.size() + 1024);
  page.render(data, [&out](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace tessarin
