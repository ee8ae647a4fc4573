/*
 * Keeps one downloaded copy per source name in a folder, as a data file and a small JSON record
 * that names it. The constructor takes an exclusive lock on the folder, held until destruction,
 * and sweeps away what earlier runs left unfinished. A new copy is written to the file from
 * new_download and becomes current through store, which puts the data in place before the record;
 * find trusts a record only if its data file has the recorded size.
 */
#include "directory_builder/fetching/source_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <vector>

#include "directory_builder/atomic_writer.h"
#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

namespace fs = std::filesystem;

// A copy's data file is "NAME.XXXXXX.source" while it is in use; it is
// downloaded as "NAME.XXXXXX.part" and its record "NAME.json" is written as
// ".NAME.json.XXXXXX.part". A file ending in ".part" is therefore never in
// use once the folder is held.
constexpr char kDataSuffix[] = ".source";
constexpr char kPartSuffix[] = ".part";
constexpr char kRecordSuffix[] = ".json";

fs::path record_path(const fs::path& folder, const std::string& name) {
  return folder / (name + kRecordSuffix);
}

// Gives nullopt for a file that is absent, empty, not JSON or not an object. Parsing is told not
// to throw, so a damaged record counts as no record.
std::optional<nlohmann::json> read_record(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  nlohmann::json record = nlohmann::json::parse(in, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  return record;
}

// A missing member and one of another type both read as empty text, so callers need no separate
// check.
std::string text_member(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>()
                                                     : std::string();
}

}  // namespace

fs::path default_cache_folder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // The base directory rules ignore a relative value.
  if (xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg) / "tessarin" / "sources";
  }
  const char* home = std::getenv("HOME");
  // An empty HOME would otherwise yield the relative path ".cache/tessarin/sources", which depends
  // on the working directory.
  if (home == nullptr || home[0] == '\0') {
    throw OutputError(
        "neither XDG_CACHE_HOME nor HOME is set; name a cache folder with "
        "--cache");
  }
  return fs::path(home) / ".cache" / "tessarin" / "sources";
}

SourceCache::SourceCache(fs::path folder,
                         const std::function<bool()>& should_stop,
                         const std::function<void(const std::string&)>& waiting)
    : folder_(std::move(folder)) {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) {
    throw OutputError("cannot create the cache folder " + folder_.string() +
                      ": " + error.message());
  }
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and could keep the folder locked after this object is gone.
  lock_fd_ =
      ::open((folder_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) {
    throw OutputError("cannot open " + (folder_ / ".lock").string() + ": " +
                      std::strerror(errno));
  }
  // Two runs on one cache would sweep each other's downloads away. The wait
  // ends early on an interrupt: the signal handler is installed without
  // SA_RESTART, so flock returns EINTR.
  bool told = false;
  // The first call does not block, so that the user can be told why nothing happens before the
  // second call waits.
  while (::flock(lock_fd_, told ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since the calls below may change errno.
    const int cause = errno;
    if (cause == EWOULDBLOCK && !told) {
      waiting("waiting for another tessarin-directory using " +
              folder_.string());
      told = true;
    } else if (cause == EINTR && !should_stop()) {
      continue;
    } else {
      ::close(lock_fd_);
      if (cause == EINTR) throw Interrupted();
      throw OutputError("cannot lock " + folder_.string() + ": " +
                        std::strerror(cause));
    }
  }

  // Needs the lock, as another run's downloads would look like leftovers. All records are read
  // before any data file is judged; the data of an unreadable record counts as unused.
  std::set<std::string> in_use;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    if (entry.path().extension() != kRecordSuffix) continue;
    if (auto record = read_record(entry.path())) {
      in_use.insert(text_member(*record, "file"));
    }
  }
  // Collected first and removed afterwards, so that the folder does not change while it is being
  // listed.
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    const fs::path extension = entry.path().extension();
    if (extension == kPartSuffix ||
        (extension == kDataSuffix && !in_use.contains(name))) {
      leftovers.push_back(entry.path());
    }
  }
  for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
}

SourceCache::~SourceCache() { ::close(lock_fd_); }

std::optional<CachedCopy> SourceCache::find(const std::string& name) const {
  const std::optional<nlohmann::json> record =
      read_record(record_path(folder_, name));
  if (!record) return std::nullopt;
  const auto fetched_at = record->find("fetched_at");
  const auto bytes = record->find("bytes");
  // A record edited or damaged by hand is no copy at all.
  if (fetched_at == record->end() || !fetched_at->is_number_integer() ||
      bytes == record->end() || !bytes->is_number_unsigned()) {
    return std::nullopt;
  }
  CachedCopy copy{.name = name,
                  .url = text_member(*record, "url"),
                  .file = folder_ / text_member(*record, "file"),
                  .etag = text_member(*record, "etag"),
                  .last_modified = text_member(*record, "last_modified"),
                  .fetched_at = fetched_at->get<int64_t>(),
                  .bytes = bytes->get<uint64_t>()};
  std::error_code error;
  // Only the size is compared, not the content: a record of 1000 bytes whose file holds 600, or is
  // gone, gives nullopt.
  const uintmax_t size = fs::file_size(copy.file, error);
  if (error || size != copy.bytes || copy.file.filename().empty()) {
    return std::nullopt;
  }
  return copy;
}

std::unique_ptr<PendingFile> SourceCache::new_download(
    const std::string& name) const {
  return std::make_unique<PendingFile>(folder_, name + ".", kPartSuffix);
}

// The old record and its data stay valid until the new record is placed. If a run ends between the
// two steps, the new data file has no record and the next constructor removes it. The caller's
// record.bytes must equal the size of the download, or find will reject the copy; record.file is
// set here.
CachedCopy SourceCache::store(PendingFile& download, CachedCopy record) {
  const std::optional<CachedCopy> previous = find(record.name);
  download.sync();
  // "NAME.XXXXXX.part" becomes "NAME.XXXXXX.source".
  record.file = download.path();
  record.file.replace_extension(kDataSuffix);
  download.place(record.file);

  const nlohmann::json text = {{"url", record.url},
                               {"file", record.file.filename().string()},
                               {"etag", record.etag},
                               {"last_modified", record.last_modified},
                               {"fetched_at", record.fetched_at},
                               {"bytes", record.bytes}};
  PendingFile written(folder_, "." + record.name + kRecordSuffix + ".",
                      kPartSuffix);
  {
    std::ofstream out(written.path(), std::ios::binary | std::ios::trunc);
    // Server-supplied text such as an etag may not be valid UTF-8; with this handler bad bytes are
    // replaced, where the default would throw.
    out << text.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
    // Closed before the check, because a write error may show only when the buffer is flushed.
    out.close();
    if (!out) throw OutputError("cannot write " + written.path().string());
  }
  written.sync();
  written.place(record_path(folder_, record.name));
  // Comes last, once no record names the old data. A failed removal does no harm: the next
  // constructor sweeps the file.
  if (previous && previous->file != record.file) {
    std::error_code ignored;
    fs::remove(previous->file, ignored);
  }
  return record;
}

}  // namespace tessarin::directory_builder
