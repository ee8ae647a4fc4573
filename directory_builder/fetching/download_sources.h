// The sources a --download build fetches: their names, where they are
// published, their formats and the attribution their publishers ask for.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_SOURCES_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_SOURCES_H_

#include <string>
#include <string_view>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

struct DownloadSource {
  std::string name;  // what --source and the messages call it
  std::string url;
  SourceFormat format;
  std::string licence;         // attribution text stored with the directory
  bool takes_api_key = false;  // PEERINGDB_API_KEY is sent to it
};

// ripe, peeringdb, ris-v4, ris-v6 and rpki at their public addresses, in
// the order a build reads them.
std::vector<DownloadSource> default_download_sources();

// The sources fetched only when named with --source: iplocation-v4 and
// iplocation-v6, at their public addresses.
std::vector<DownloadSource> optional_download_sources();

// Points the source called `name` in `sources` at `url`, or, for an
// optional source not yet among them, adds it with that address at the end.
// Returns false when no source, default or optional, has that name.
bool replace_source_url(std::vector<DownloadSource>& sources,
                        std::string_view name, std::string_view url);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_SOURCES_H_
