#include "LargePages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vemblow {

#if defined(__GLIBC__)
namespace {

// glibc gives a thread that finds the heap busy a heap of its own, up to eight per CPU, and
// each reserves 128 MiB of address space: on 15 CPUs the import's threads took 137 of them,
// 1.3 GB of address space for 160 MB used, and an import under a limit on the address space
// ran out where its memory fits. The large memory is mapped here, not taken from the heap, so
// its threads' few small allocations do as well on two heaps. Set as the program starts, before
// any thread does.
[[maybe_unused]] const bool kFewHeaps = mallopt(M_ARENA_MAX, 2) == 1;

}  // namespace
#endif

void MapLargePages(std::size_t count, std::vector<void*>& blocks) {
  // Reserving first means the push_backs below cannot throw and leave mapped blocks without an
  // owner.
  blocks.reserve(blocks.size() + count);
#if defined(__linux__)
  const std::size_t bytes = count * kLargePage;
  void* at =
      mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(at);
  // One extra block is mapped so that an aligned start must exist, and the surplus on both sides
  // is cut off. With base 0x300000 the blocks start at 0x400000, and 1 MiB goes in front and 1 MiB
  // behind. The aligned start lies less than a block above base, so the cut behind is never empty.
  const std::uintptr_t aligned = (base + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > base) munmap(at, aligned - base);
  munmap(reinterpret_cast<void*>(aligned + bytes), base + kLargePage - aligned);
  for (std::size_t i = 0; i < count; ++i)
    blocks.push_back(reinterpret_cast<void*>(aligned + i * kLargePage));
#elif defined(_WIN32)
  // One allocation a block, since VirtualFree gives back whole allocations only. Huge pages
  // would need the lock-pages privilege, which users do not hold.
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(MapZeroed(kLargePage));
#else
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(new char[kLargePage]());
#endif
}

void UnmapLargePage(void* block) noexcept {
#if defined(__linux__)
  munmap(block, kLargePage);
#elif defined(_WIN32)
  UnmapZeroed(block, kLargePage);
#else
  delete[] static_cast<char*>(block);
#endif
}

void* MapZeroed(std::size_t bytes) {
#if defined(__linux__)
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  return at;
#elif defined(_WIN32)
  // Committed pages read as zero and are backed only where they are first written.
  void* at = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!at) throw std::bad_alloc();
  return at;
#else
  return new char[bytes]();
#endif
}

void UnmapZeroed(void* at, std::size_t bytes) noexcept {
#if defined(__linux__)
  munmap(at, bytes);
#elif defined(_WIN32)
  static_cast<void>(bytes);
  // MEM_RELEASE requires a size of 0 and the exact address VirtualAlloc returned.
  VirtualFree(at, 0, MEM_RELEASE);
#else
  static_cast<void>(bytes);
  delete[] static_cast<char*>(at);
#endif
}

void ReleaseZeroedPages(void* at, std::size_t bytes) noexcept {
#if defined(__linux__)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
#elif defined(_WIN32)
  constexpr std::uintptr_t page = 4096;
#endif
#if defined(__linux__) || defined(_WIN32)
  // Rounds inwards, so a page shared with a neighbouring range is left for the final unmapping.
  // With 4096-byte pages, 0x3000 bytes at 0x1800 release 0x2000 to 0x4000.
  const auto from = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(page - 1);
  // A range without a whole page ends here; the unsigned difference below could otherwise wrap.
  if (to <= from) return;
#endif
#if defined(__linux__)
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#elif defined(_WIN32)
  VirtualFree(reinterpret_cast<void*>(from), to - from, MEM_DECOMMIT);
#else
  static_cast<void>(at);
  static_cast<void>(bytes);
#endif
}

}  // namespace vemblow
