// The sources a --download build fetches: their names, where they are
// published, their formats and the attribution their publishers ask for.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_SOURCES_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_SOURCES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {

struct DownloadSource {
  std::string name;  // what --source and the messages call it
  std::string url;
  SourceFormat format;
  std::string licence;         // attribution text stored with the directory;
                               // "{date}" stands for the data's date
  bool takes_api_key = false;  // PEERINGDB_API_KEY is sent to it
  // For a publisher that keeps one file per month and no "latest" name: the
  // end of each month's file name after its date "YYYYMM01". While `url`
  // is a folder (ends in "/"), the files are looked for there by month.
  std::string monthly_file;
};

// How many months before this one a source named by month looks back.
inline constexpr int kMonthsBack = 12;

// ripe, peeringdb, ris-v4, ris-v6, rpki, relationships, peeringdb-ix,
// peeringdb-ixlan, peeringdb-ixpfx and peeringdb-netixlan at their public
// addresses, in the order a build reads them.
std::vector<DownloadSource> default_download_sources();

// The sources fetched only when named with --source: iplocation-v4 and
// iplocation-v6, at their public addresses.
std::vector<DownloadSource> optional_download_sources();

// Points the source called `name` in `sources` at `url`, or, for an
// optional source not yet among them, adds it with that address at the end.
// Returns false when no source, default or optional, has that name.
bool replace_source_url(std::vector<DownloadSource>& sources,
                        std::string_view name, std::string_view url);

// The addresses to ask for `source` at `now` (seconds since the epoch), in
// turn, each after a 404 answer for the one before: its url alone, or for a
// source named by month whose url is a folder, that folder's file of this
// month (UTC) and then of each of the kMonthsBack months before.
std::vector<std::string> candidate_urls(const DownloadSource& source,
                                        int64_t now);

// The attribution stored for a copy of `source` fetched from `url` at
// `fetched_at` (seconds since the epoch): its licence, "{date}" replaced by
// the date the file's name starts with ("20261201.as-rel2.txt.bz2":
// 2026-12-01), else by the day it was fetched (UTC).
std::string attribution(const DownloadSource& source, std::string_view url,
                        int64_t fetched_at);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_DOWNLOAD_SOURCES_H_
