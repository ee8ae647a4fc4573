// The handler of "/": the console page, with the results of a search when
// the form was posted.
#include <string>

#include "lookups/directory.h"
#include "page/render.h"
#include "page/text.h"
#include "server/handlers.h"

namespace tessarin {

Answer home(const Call& call) {
  Answer answer;
  PageInputs inputs;
  if (call.method != "POST") {
    answer.body = render_page(inputs);
    return answer;
  }
  std::string_view search_term =
      trim_white_space(form_field(call.form, "search_term").value_or(""));
  std::string_view search_by =
      form_field(call.form, "search_by").value_or("ASN");

  // Rows are written as they are read rather than collected first: a search
  // with an empty term lists the whole directory.
  std::string rows;
  size_t row_count = 0;
  scan_directory(search_term, search_by,
                 [&rows, &row_count](const DirectoryRow& row) {
                   append_result_row(rows, row);
                   ++row_count;
                 });

  inputs.has_results = true;
  inputs.result_rows = rows;
  inputs.row_count = row_count;
  inputs.search_term = search_term;
  inputs.search_by = search_by;
  answer.body = render_page(inputs);
  return answer;
}

}  // namespace tessarin
