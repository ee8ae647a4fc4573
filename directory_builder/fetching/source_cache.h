// The cache folder of --download: the last complete copy of each source with
// the validators (ETag, Last-Modified) its server sent, so that the next run
// asks only whether it changed. A copy is replaced only whole: its record,
// a small JSON file naming the data file, is renamed into place last.
#ifndef TESSARIN_DIRECTORY_BUILDER_FETCHING_SOURCE_CACHE_H_
#define TESSARIN_DIRECTORY_BUILDER_FETCHING_SOURCE_CACHE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "directory_builder/pending_file.h"

namespace tessarin::directory_builder {

struct CachedCopy {
  std::string name;  // the source's name
  std::string url;   // where the copy was fetched from
  std::filesystem::path file;
  std::string etag;           // empty when the server sent none
  std::string last_modified;  // empty when the server sent none
  int64_t fetched_at = 0;     // seconds since the epoch
  uint64_t bytes = 0;
};

// $XDG_CACHE_HOME/tessarin/sources when XDG_CACHE_HOME is set to an absolute
// path, else $HOME/.cache/tessarin/sources. Throws OutputError when neither
// variable is usable.
std::filesystem::path default_cache_folder();

class SourceCache {
 public:
  // Opens `folder`, creating it, and holds it for this run: another run on
  // the same folder waits (`waiting` is told once) until this one ends.
  // Leftovers of an earlier run that was killed are removed. Throws
  // OutputError; Interrupted when `should_stop` turns true while waiting.
  SourceCache(std::filesystem::path folder,
              const std::function<bool()>& should_stop,
              const std::function<void(const std::string&)>& waiting);
  ~SourceCache();  // lets other runs in
  SourceCache(const SourceCache&) = delete;
  SourceCache& operator=(const SourceCache&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // The copy kept for source `name`; nullopt when there is none or its data
  // file is missing or of another size than recorded.
  std::optional<CachedCopy> find(const std::string& name) const;

  // A new empty file in the folder for a download of source `name`; removed
  // unless stored.
  std::unique_ptr<PendingFile> new_download(const std::string& name) const;

  // Makes `download`, complete, the copy of `record.name` described by
  // `record` (its file member is ignored), replacing the previous one.
  // Returns the record as stored. Throws OutputError; the previous copy then
  // stays.
  CachedCopy store(PendingFile& download, CachedCopy record);

 private:
  std::filesystem::path folder_;
  int lock_fd_ = -1;
};

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_FETCHING_SOURCE_CACHE_H_
