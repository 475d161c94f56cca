#include "LargePages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vemblow {

void MapLargePages(std::size_t count, std::vector<void*>& blocks) {
  blocks.reserve(blocks.size() + count);
#if defined(__linux__)
  const std::size_t bytes = count * kLargePage;
  void* at =
      mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t aligned = (base + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > base) munmap(at, aligned - base);
  munmap(reinterpret_cast<void*>(aligned + bytes), base + kLargePage - aligned);
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  for (std::size_t i = 0; i < count; ++i)
    blocks.push_back(reinterpret_cast<void*>(aligned + i * kLargePage));
#else
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(new char[kLargePage]());
#endif
}

void UnmapLargePage(void* block) noexcept {
#if defined(__linux__)
  munmap(block, kLargePage);
#else
  delete[] static_cast<char*>(block);
#endif
}

void* MapZeroed(std::size_t bytes) {
#if defined(__linux__)
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  return at;
#else
  return new char[bytes]();
#endif
}

void UnmapZeroed(void* at, std::size_t bytes) noexcept {
#if defined(__linux__)
  munmap(at, bytes);
#else
  static_cast<void>(bytes);
  delete[] static_cast<char*>(at);
#endif
}

}  // namespace vemblow
