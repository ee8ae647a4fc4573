// A file written under a temporary name beside its destination and renamed
// into place only when complete, so that a reader finds the old file or the
// whole new one, never a part.
#ifndef TESSARIN_DIRECTORY_BUILDER_PENDING_FILE_H_
#define TESSARIN_DIRECTORY_BUILDER_PENDING_FILE_H_

#include <filesystem>
#include <string>

namespace tessarin::directory_builder {

class PendingFile {
 public:
  // Creates a new empty file in `folder` named `prefix`, six random
  // characters and `suffix`. Throws OutputError when it cannot.
  PendingFile(const std::filesystem::path& folder, const std::string& prefix,
              const std::string& suffix);
  // Removes the file unless it was placed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Flushes the file's content to the disk. Throws OutputError.
  void sync() const;
  // Renames the file over `target` (same file system), then flushes the
  // folder so that the rename itself lasts. Throws OutputError when the
  // rename fails; the file then stays pending.
  void place(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  bool placed_ = false;
};

// Flushes `path` (a file, or a folder with `folder` true) to the disk.
// Throws OutputError when `required` and it cannot; otherwise ignores
// failures.
void sync_path(const std::filesystem::path& path, bool folder, bool required);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_PENDING_FILE_H_
