#pragma once
// Memory mapped straight from the system: blocks of 2 MiB for millions of cells or texts, which
// are given back quickly, and zeroed blocks whose pages fault in only where they are written.
// Neither asks for huge pages: on a virtual machine whose host takes back the memory the guest
// frees, a huge page written for the first time costs several times what its small pages do
// (bench/compare showed the import 20-30% faster without them), and a fresh process writes all
// of its memory for the first time.

#include <cstddef>
#include <vector>

namespace vemblow {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

/// Appends `count` blocks of kLargePage bytes of zeroed memory to `blocks`, aligned to
/// kLargePage. On Linux one mapping serves them all: mapping
/// calls cost more than they seem once many threads have run in the process. Throws
/// std::bad_alloc.
void MapLargePages(std::size_t count, std::vector<void*>& blocks);

/// Gives back one block from MapLargePages.
void UnmapLargePage(void* block) noexcept;

/// `bytes` of zeroed memory mapped on its own. The heap would clear it, touching every page on
/// the calling thread; these pages fault in where they are first written. Throws
/// std::bad_alloc.
void* MapZeroed(std::size_t bytes);

/// Gives back memory from MapZeroed; `bytes` as asked for there.
void UnmapZeroed(void* at, std::size_t bytes) noexcept;

/// Gives back the whole pages of [at, at + bytes), a part of memory from MapZeroed that is
/// unmapped next and not used before: unmapping gives back every page on one thread, and
/// several threads can share this work beforehand.
void ReleaseZeroedPages(void* at, std::size_t bytes) noexcept;

}  // namespace vemblow
