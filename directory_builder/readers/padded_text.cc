#include "directory_builder/readers/padded_text.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "directory_builder/record.h"

namespace tessarin::directory_builder {
namespace {

// A pipe's text starts in a block this large.
constexpr size_t kPipeStart = 1 << 20;

}  // namespace

PaddedText::~PaddedText() { release(); }

void PaddedText::load(std::FILE* file, const std::string& label) {
  struct stat info {};
  const long at = std::ftell(file);
  size_t expected = kPipeStart;
  if (::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && at >= 0 &&
      info.st_size >= at) {
    // One byte more, so that a file that grew since is noticed and read.
    expected = static_cast<size_t>(info.st_size - at) + 1;
  }
  reserve(expected + simdjson::SIMDJSON_PADDING, label);
  errno = 0;
  while (true) {
    if (capacity_ - size_ <= simdjson::SIMDJSON_PADDING) {
      reserve(capacity_ * 2, label);
    }
    const size_t room = capacity_ - simdjson::SIMDJSON_PADDING - size_;
    const size_t got = std::fread(data_ + size_, 1, room, file);
    size_ += got;
    if (got < room) break;
  }
  if (std::ferror(file)) {
    throw SourceError("cannot read " + label + ": " +
                      std::strerror(errno != 0 ? errno : EIO));
  }
}

// The block is mapped memory asked to be backed by huge pages where the
// system allows: an 80 MB text in 4 KiB pages costs 20,000 page faults,
// which on a virtual machine took longer than parsing it. Fresh pages read
// as zeros, so neither the text's room nor the padding is written first.
void PaddedText::reserve(size_t capacity, const std::string& label) {
  void* block = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    throw SourceError("cannot read " + label + ": " + std::strerror(errno));
  }
  ::madvise(block, capacity, MADV_HUGEPAGE);  // a wish; refused is fine
  if (size_ > 0) std::memcpy(block, data_, size_);
  release();
  data_ = static_cast<char*>(block);
  capacity_ = capacity;
}

void PaddedText::release() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
}

}  // namespace tessarin::directory_builder
