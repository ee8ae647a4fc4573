#include "lookup_tool/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tessarin::lookup_tool {
namespace {

size_t rounded_up(size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

// One huge page more is mapped than asked for, and the ends beyond the
// aligned part given back, since mmap aligns only to the small page.
void* map_huge(size_t bytes) {
  const size_t size = rounded_up(bytes);
  void* mapped = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = rounded_up(start);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kHugePageBytes;
  if (end > aligned + size) {
    munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  }
  // Only advice: where the system keeps no huge pages, small ones serve.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmap_huge(void* memory, size_t bytes) noexcept {
  munmap(memory, rounded_up(bytes));
}

}  // namespace tessarin::lookup_tool
