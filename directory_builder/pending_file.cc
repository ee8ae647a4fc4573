#include "directory_builder/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "directory_builder/atomic_writer.h"

namespace tessarin::directory_builder {

namespace fs = std::filesystem;

PendingFile::PendingFile(const fs::path& folder, const std::string& prefix,
                         const std::string& suffix) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // string concatenations of this shape.
  std::string name(prefix);
  name += "XXXXXX";
  name += suffix;
  std::string pattern = (folder / name).string();
  const int created =
      ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (created < 0) {
    throw OutputError("cannot create a file in " + folder.string() + ": " +
                      std::strerror(errno));
  }
  ::close(created);
  path_ = pattern;
}

PendingFile::~PendingFile() {
  if (!placed_) ::unlink(path_.c_str());
}

void PendingFile::sync() const { sync_path(path_, false, true); }

void PendingFile::place(const fs::path& target) {
  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    throw OutputError("cannot replace " + target.string() + ": " +
                      std::strerror(errno));
  }
  placed_ = true;
  // The rename reaches the disk with the folder; a failure here cannot undo
  // it and leaves the new file in place either way.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
  sync_path(folder, true, false);
}

void sync_path(const fs::path& path, bool folder, bool required) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) {
    if (required) {
      throw OutputError("cannot open " + path.string() + ": " +
                        std::strerror(errno));
    }
    return;
  }
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (synced != 0 && required) {
    throw OutputError("cannot sync " + path.string() + ": " +
                      std::strerror(error));
  }
}

}  // namespace tessarin::directory_builder
