// Memory for the large arrays of the routes, in 2 MiB pages where the
// system gives them (transparent huge pages, asked for with madvise): the
// lookups jump around hundreds of megabytes, and with 4 KiB pages both the
// first touch of each page and the address translation of each jump cost
// more than the reads themselves.
#ifndef TESSARIN_LOOKUP_TOOL_HUGE_PAGES_H_
#define TESSARIN_LOOKUP_TOOL_HUGE_PAGES_H_

#include <cstddef>
#include <new>
#include <vector>

namespace tessarin::lookup_tool {

// `bytes` of zeroed memory aligned to 2 MiB and advised to be backed by huge
// pages; untouched pages cost no memory. Throws std::bad_alloc.
void* map_huge(size_t bytes);
// Returns what map_huge gave for the same `bytes`.
void unmap_huge(void* memory, size_t bytes) noexcept;

// Below this size an allocation comes from the ordinary heap.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kHugePageBytes) {
      return static_cast<T*>(::operator new(bytes));
    }
    return static_cast<T*>(map_huge(bytes));
  }
  void deallocate(T* memory, size_t count) noexcept {
    const size_t bytes = count * sizeof(T);
    if (bytes < kHugePageBytes) {
      ::operator delete(memory);
    } else {
      unmap_huge(memory, bytes);
    }
  }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace tessarin::lookup_tool

#endif  // TESSARIN_LOOKUP_TOOL_HUGE_PAGES_H_
