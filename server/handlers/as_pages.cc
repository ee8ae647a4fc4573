// The handlers of the AS page, "/as/<asn>", and of its machine answers,
// "/as_json/<asn>" and "/export_links_csv": the path or form names the AS,
// lookups/ reads it, page/ writes it.
#include <memory>
#include <optional>
#include <string>

#include "base/asn_text.h"
#include "base/text.h"
#include "lookups/as_profile.h"
#include "lookups/as_walk.h"
#include "page/as_answers.h"
#include "page/as_page.h"
#include "page/asn_links.h"
#include "server/handlers/handlers.h"

namespace tessarin {
namespace {

constexpr std::string_view kAsnRule =
    "an ASN is a number from 0 to 4294967295, written as 13335, AS13335 or "
    "as13335";

Answer plain_refusal(int status, std::string message) {
  Answer answer;
  answer.status = status;
  answer.content_type = "text/plain; charset=utf-8";
  answer.body = std::move(message);
  answer.body += '\n';
  return answer;
}

// The text quoted in a refusal, as one line however it was sent.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  out += escape_control_bytes(repair_utf8(text));
  out += '"';
  return out;
}

}  // namespace

Answer as_page(const Settings& settings, const Call& call) {
  const std::string& text = call.params.at(0);
  const std::optional<uint32_t> asn = asn_in_text(text);
  Answer answer;
  if (!asn) {
    answer.status = 404;
    answer.body = render_no_such_as_page(text);
    return answer;
  }
  answer.body = render_as_page(look_up_as(*asn, settings.db_file));
  return answer;
}

Answer as_json(const Settings& settings, const Call& call) {
  const std::string& text = call.params.at(0);
  const std::optional<uint32_t> asn = asn_in_text(text);
  if (!asn) {
    return plain_refusal(404, "No AS is named " + quoted(text) + ": " +
                                  std::string(kAsnRule) + ".");
  }
  // Opened here, so that a directory that cannot be read gets the
  // diagnostic page; the writer carries on with this connection and its
  // read transaction on its own thread, and closes them when it ends or its
  // client goes away.
  auto walk = std::make_shared<AsWalk>(settings.db_file);
  Answer answer;
  answer.content_type = "application/json";
  answer.write_body = [walk, asn = *asn](BodySink& sink) {
    write_as_json(*walk, asn, sink);
  };
  return answer;
}

Answer export_links_csv(const Settings& settings, const Call& call) {
  const std::optional<std::string_view> field = form_field(call.form, "asn");
  if (!field) {
    return plain_refusal(400,
                         "The form has no field asn: it names the AS "
                         "whose links to export; " +
                             std::string(kAsnRule) + ".");
  }
  const std::optional<uint32_t> asn = asn_in_text(trim_white_space(*field));
  if (!asn) {
    return plain_refusal(400, "The field asn, " + quoted(*field) +
                                  ", names no AS: " + std::string(kAsnRule) +
                                  ".");
  }
  auto walk = std::make_shared<AsWalk>(settings.db_file);
  Answer answer;
  answer.content_type = "text/csv; charset=utf-8";
  answer.chunked = true;
  add_header(answer, "Content-Disposition",
             "attachment;filename=" + asn_text(*asn) + "_links.csv");
  answer.write_body = [walk, asn = *asn](BodySink& sink) {
    write_links_csv(*walk, asn, sink);
  };
  return answer;
}

}  // namespace tessarin
