#include "page/render.h"

#include <algorithm>
#include <cstdint>
#include <kainjow/mustache.hpp>
#include <optional>
#include <type_traits>

#include "base/ascii.h"
#include "base/search_fields.h"
#include "base/text.h"
#include "page/asn_links.h"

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

// The ASN cell: its text as append_cell writes it, inside a link to the
// AS's page when the text names an ASN ("13335", "AS13335") or the value is
// an integer that is one.
void append_asn_cell(std::string& out, const DirectoryValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  const auto* number = std::get_if<int64_t>(&value);
  std::optional<uint32_t> asn;
  if (text) {
    asn = asn_in_text(*text);
  } else if (number && *number >= 0 && *number <= int64_t{UINT32_MAX}) {
    asn = static_cast<uint32_t>(*number);
  }
  if (!asn) {
    append_cell(out, value);
    return;
  }
  out += "<td>";
  append_asn_link(out, *asn, text ? *text : number_text(*number));
  out += "</td>";
}

const DirectoryValue kNull;

// Where the template's table body takes the result rows.
constexpr std::string_view kRowsMarker = "<!--result rows-->\n";

bool is_plain_word(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_ascii_alphanumeric);
}

}  // namespace

void append_result_row(std::string& out, const DirectoryRow& row) {
  out += "          <tr>";
  append_asn_cell(out, row.empty() ? kNull : row[0]);
  for (size_t i = 1; i < 4; ++i) {
    append_cell(out, i < row.size() ? row[i] : kNull);
  }
  out +=
      "<td><button class=\"btn btn-primary btn-sm\" "
      "onclick=\"openRangesModal(";
  // Nearly every ASN is letters and digits, which need no escaping at
  // either level; only the rest pays for building the literal.
  const auto* text = std::get_if<std::string>(row.empty() ? &kNull : &row[0]);
  if (text && is_plain_word(*text)) {
    out += "&#39;";
    out += *text;
    out += "&#39;";
  } else {
    std::string asn;
    append_value_text(asn, row.empty() ? kNull : row[0]);
    append_html_escaped(out, script_string_literal(asn));
  }
  out += ")\">Ranges</button></td></tr>\n";
}

namespace {

std::string render_shell(const PageInputs& inputs) {
  // Parsing the template costs a hundred times more than rendering it, so
  // it is parsed once; each rendering works on a copy of its own, since the
  // engine's render is not const.
  static const kainjow::mustache::mustache parsed = [] {
    kainjow::mustache::mustache template_{std::string(HTML_TEMPLATE)};
    template_.set_custom_escape(
        [](const std::string& text) { return html_escape(text); });
    return template_;
  }();
  kainjow::mustache::mustache page = parsed;

  kainjow::mustache::data data;
  data.set("search_term", std::string(inputs.search_term));
  data.set("search_by", std::string(inputs.search_by));
  kainjow::mustache::data fields{kainjow::mustache::data::type::list};
  for (const SearchField& field : kSearchFields) {
    kainjow::mustache::data option;
    option.set("name", std::string(field.name));
    option.set("selected", inputs.search_by == field.name);
    fields.push_back(option);
  }
  data.set("search_fields", fields);
  data.set("has_results", inputs.has_results);
  data.set("has_rows", inputs.row_count > 0);
  data.set("has_match_lines", !inputs.match_lines.empty());
  data.set("match_lines", std::string(inputs.match_lines));

  std::string shell;
  shell.reserve(HTML_TEMPLATE.size() + 1024);
  page.render(data, [&shell](const std::string& piece) { shell += piece; });
  return shell;
}

}  // namespace

// The rows, which may run to tens of megabytes, bypass the template engine:
// they take the place of a marker in the table body. No inserted value can
// forge the marker, since every one is escaped.
std::string render_page(const PageInputs& inputs) {
  std::string shell = render_shell(inputs);
  size_t marker = shell.find(kRowsMarker);
  if (marker == std::string::npos) return shell;
  shell.replace(marker, kRowsMarker.size(), inputs.result_rows);
  return shell;
}

PageAroundRows render_page_around_rows(std::string_view search_term,
                                       std::string_view search_by) {
  PageInputs inputs;
  inputs.has_results = true;
  inputs.row_count = 1;
  inputs.search_term = search_term;
  inputs.search_by = search_by;
  std::string shell = render_shell(inputs);
  size_t marker = shell.find(kRowsMarker);
  PageAroundRows page;
  page.tail = shell.substr(marker + kRowsMarker.size());
  shell.resize(marker);
  page.head = std::move(shell);
  return page;
}

}  // namespace tessarin
