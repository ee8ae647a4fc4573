// The files the page loads from the console itself when the public hosts
// of its framework and fonts cannot be reached: Bootstrap's stylesheet and
// script bundle, the theme's two font families and their @font-face
// stylesheet, compiled into the program from page/assets/.
#ifndef TESSARIN_PAGE_ASSET_FILES_H_
#define TESSARIN_PAGE_ASSET_FILES_H_

#include <span>
#include <string_view>

namespace tessarin {

// The path under which the page asks for them; each file's path follows it.
inline constexpr std::string_view kAssetsPath = "/assets/";

struct AssetFile {
  // Below kAssetsPath, as in page/assets/: "bootstrap-5.3.0/bootstrap.min.css".
  // The folder names the version of what it holds, so that a file's bytes
  // never change under one path.
  std::string_view path;
  std::string_view media_type;
  const std::string_view* bytes;
  const std::string_view* sha256;  // of `bytes`, 64 lower-case hex digits
};

// Every such file, in a fixed order.
std::span<const AssetFile> asset_files();

// The file at `path` (below kAssetsPath, letter case included), or null when
// there is none.
const AssetFile* find_asset_file(std::string_view path);

}  // namespace tessarin

#endif  // TESSARIN_PAGE_ASSET_FILES_H_
