// The handlers of "/export_csv" and "/export_ranges_csv": the search on show
// and an ASN's prefixes as CSV downloads.
#include "base/asn_text.h"
#include "base/csv.h"
#include "base/search_fields.h"
#include "base/text.h"
#include "lookups/directory.h"
#include "lookups/prefixes.h"
#include "server/handlers/address_pages.h"
#include "server/handlers/handlers.h"

namespace tessarin {
namespace {

Answer csv_download(std::string body, std::string_view file_name) {
  Answer answer;
  answer.content_type = "text/csv; charset=utf-8";
  answer.body = std::move(body);
  answer.chunked = true;
  add_header(answer, "Content-Disposition",
             std::string("attachment;filename=") + std::string(file_name));
  return answer;
}

}  // namespace

Answer export_csv(const Settings& settings, const Call& call) {
  auto [search_term, search_by] = parse_search(call);
  if (search_by == kAddressSearchField) {
    // Written while it is sent, like the table's: a prefix such as
    // 0.0.0.0/0 holds every route, and a term list may repeat it.
    AddressExport exported = address_search_export(settings, search_term);
    if (exported.write_csv) {
      Answer answer = csv_download("", "asn_results.csv");
      answer.write_body = std::move(exported.write_csv);
      return answer;
    }
    Answer page;  // a notice instead of a file
    page.body = std::move(exported.page);
    return page;
  }
  // Rows go out as they are read, a chunk at a time: the file of every row
  // is about as large as the directory file, and is never held whole.
  Answer answer = csv_download("", "asn_results.csv");
  answer.write_body = [term = std::string(search_term),
                       field = std::string(search_by),
                       db_file = settings.db_file](BodySink& sink) {
    append_csv_record(sink.text(), {"ASN", "Name", "Type", "Location"});
    scan_directory(
        term, field,
        [&sink](const DirectoryRow& row) {
          append_csv_row(sink.text(), row);
          sink.pass_on();
        },
        db_file);
  };
  return answer;
}

Answer export_ranges_csv(const Settings& settings, const Call& call) {
  std::string asn = with_as_prefix(
      trim_white_space(form_field(call.form, "asn").value_or("")));
  std::vector<std::string> prefixes = look_up_prefixes(settings, asn);
  std::string body;
  append_csv_record(body, {"ASN", "Prefix"});
  for (const std::string& prefix : prefixes) {
    append_csv_record(body, {asn, prefix});
  }
  // A line break in the ASN cannot go into the header: add_header refuses
  // it, after the lookup, and the request fails.
  return csv_download(std::move(body), asn + "_prefixes.csv");
}

}  // namespace tessarin
