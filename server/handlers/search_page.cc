// The handler of "/": the console page, with the results of a search when
// the form was posted.
#include <string>

#include "base/search_fields.h"
#include "base/text.h"
#include "lookups/directory.h"
#include "page/render.h"
#include "server/handlers/address_pages.h"
#include "server/handlers/handlers.h"

namespace tessarin {

Answer home(const Settings& settings, const Call& call) {
  Answer answer;
  PageInputs inputs;
  if (call.method != "POST") {
    // A plain visit renders the same inputs every time, hence the same
    // bytes: rendered once, on the first visit.
    static const std::string plain_visit = render_page(inputs);
    answer.body = plain_visit;
    return answer;
  }
  auto [search_term, search_by] = parse_search(call);
  if (search_by == kAddressSearchField) {
    answer.body = address_search_page(settings, search_term);
    return answer;
  }

  // Rows are written straight into the page as they are read, rather than
  // collected first: a search with an empty term lists the whole directory.
  // Written into parts that never move (see room_to_append): the page's
  // size is known only at its end, and a page of every row runs to tens of
  // megabytes.
  PageAroundRows page = render_page_around_rows(search_term, search_by);
  answer.body = std::move(page.head);
  size_t row_count = 0;
  scan_directory(
      search_term, search_by,
      [&answer, &row_count](const DirectoryRow& row) {
        append_result_row(room_to_append(answer.body, answer.more_body), row);
        ++row_count;
      },
      settings.db_file);
  if (row_count > 0) {
    room_to_append(answer.body, answer.more_body, page.tail.size()) +=
        page.tail;
  } else {
    inputs.has_results = true;
    inputs.search_term = search_term;
    inputs.search_by = search_by;
    answer.body = render_page(inputs);
  }
  return answer;
}

}  // namespace tessarin
