/*
 * Keeps the table of the console's built-in asset files and finds one by its path. Each row ties a
 * path and media type to the addresses of two strings defined elsewhere, the file's bytes and
 * their hash. Callers get either a view of the whole table or a pointer to one row; nothing is
 * copied, and both stay valid for as long as the program runs.
 */
#include "page/asset_files.h"

namespace tessarin {

// Compiled in from page/assets/ with their SHA-256 (CMakeLists.txt).
extern const std::string_view ASSET_BOOTSTRAP_CSS, ASSET_BOOTSTRAP_CSS_SHA256;
// Without extern, each name would define a new, empty string_view private to this file, because a
// const at namespace scope has internal linkage by default.
extern const std::string_view ASSET_BOOTSTRAP_JS, ASSET_BOOTSTRAP_JS_SHA256;
extern const std::string_view ASSET_FONTS_CSS, ASSET_FONTS_CSS_SHA256;
extern const std::string_view ASSET_ORBITRON_400, ASSET_ORBITRON_400_SHA256;
extern const std::string_view ASSET_ORBITRON_700, ASSET_ORBITRON_700_SHA256;
extern const std::string_view ASSET_CINZEL_400, ASSET_CINZEL_400_SHA256;
extern const std::string_view ASSET_CINZEL_700, ASSET_CINZEL_700_SHA256;
extern const std::string_view ASSET_CINZEL_EXT_400, ASSET_CINZEL_EXT_400_SHA256;
extern const std::string_view ASSET_CINZEL_EXT_700, ASSET_CINZEL_EXT_700_SHA256;

namespace {

// Browsers run a script only with a JavaScript media type and apply a
// stylesheet only as text/css; fonts are font/woff2 (RFC 8081).
constexpr std::string_view kCss = "text/css; charset=utf-8";
constexpr std::string_view kJavaScript = "text/javascript; charset=utf-8";
constexpr std::string_view kWoff2 = "font/woff2";

// The rows hold addresses, which are constant expressions even though the strings' values are not
// known here; that lets the table be constexpr. A new file needs its declarations above as well as
// a row.
constexpr AssetFile kAssetFiles[] = {
    {"bootstrap-5.3.0/bootstrap.min.css", kCss, &ASSET_BOOTSTRAP_CSS,
     &ASSET_BOOTSTRAP_CSS_SHA256},
    {"bootstrap-5.3.0/bootstrap.bundle.min.js", kJavaScript,
     &ASSET_BOOTSTRAP_JS, &ASSET_BOOTSTRAP_JS_SHA256},
    {"fonts-5.3.0/fonts.css", kCss, &ASSET_FONTS_CSS, &ASSET_FONTS_CSS_SHA256},
    {"fonts-5.3.0/orbitron-latin-400-normal.woff2", kWoff2, &ASSET_ORBITRON_400,
     &ASSET_ORBITRON_400_SHA256},
    {"fonts-5.3.0/orbitron-latin-700-normal.woff2", kWoff2, &ASSET_ORBITRON_700,
     &ASSET_ORBITRON_700_SHA256},
    {"fonts-5.3.0/cinzel-latin-400-normal.woff2", kWoff2, &ASSET_CINZEL_400,
     &ASSET_CINZEL_400_SHA256},
    {"fonts-5.3.0/cinzel-latin-700-normal.woff2", kWoff2, &ASSET_CINZEL_700,
     &ASSET_CINZEL_700_SHA256},
    {"fonts-5.3.0/cinzel-latin-ext-400-normal.woff2", kWoff2,
     &ASSET_CINZEL_EXT_400, &ASSET_CINZEL_EXT_400_SHA256},
    {"fonts-5.3.0/cinzel-latin-ext-700-normal.woff2", kWoff2,
     &ASSET_CINZEL_EXT_700, &ASSET_CINZEL_EXT_700_SHA256},
};

}  // namespace

std::span<const AssetFile> asset_files() { return kAssetFiles; }

// Compares whole paths byte by byte, so the caller must strip kAssetsPath first:
// "/bootstrap-5.3.0/bootstrap.min.css", with its leading slash, finds nothing. Only paths in the
// table can match.
const AssetFile* find_asset_file(std::string_view path) {
  for (const AssetFile& file : kAssetFiles) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace tessarin
