// The handler of "/assets/<folder>/<file>": the framework and fonts the page
// falls back to when their public hosts cannot be reached.
#include "page/asset_files.h"

#include <string>

#include "server/handlers/handlers.h"
#include "server/http/entity_tags.h"
#include "server/http/standard_pages.h"

namespace tessarin {
namespace {

// A file's bytes never change under its path (its folder names their
// version), so a browser may keep it for a year without asking again.
constexpr std::string_view kCacheControl =
    "public, max-age=31536000, immutable";

// A strong tag: the start of the bytes' SHA-256, which 64 bits of suffice
// to tell this file's versions apart.
std::string etag_of(const AssetFile& file) {
  std::string etag = "\"";
  etag.append(file.sha256->substr(0, 16)).push_back('"');
  return etag;
}

}  // namespace

Answer asset_file(const Settings&, const Call& call) {
  Answer answer;
  const AssetFile* file =
      find_asset_file(call.params.at(0) + "/" + call.params.at(1));
  if (file == nullptr) {
    answer.status = 404;
    answer.body =
        standard_page(404, "The requested URL was not found on the server.");
    return answer;
  }
  const std::string etag = etag_of(*file);
  add_header(answer, "ETag", etag);
  add_header(answer, "Cache-Control", kCacheControl);
  if (if_none_match_names(call.if_none_match, etag)) {
    // No content, but the length the whole answer would have: a 304 may
    // state only that (RFC 9110, 8.6), and the HTTP layer would otherwise
    // say 0.
    answer.status = 304;
    add_header(answer, "Content-Length", std::to_string(file->bytes->size()));
    return answer;
  }
  answer.content_type = file->media_type;
  answer.body.assign(*file->bytes);
  return answer;
}

}  // namespace tessarin
