#pragma once
// Memory mapped straight from the system: blocks that it may back with huge pages, so that
// filling millions of cells or texts costs few page faults and giving them back is quick, and
// smaller zeroed blocks whose pages fault in only where they are written.

#include <cstddef>
#include <vector>

namespace vemblow {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

/// Appends `count` blocks of kLargePage bytes of zeroed memory to `blocks`, aligned to
/// kLargePage where huge pages can back them. On Linux one mapping serves them all: mapping
/// calls cost more than they seem once many threads have run in the process. Throws
/// std::bad_alloc.
void MapLargePages(std::size_t count, std::vector<void*>& blocks);

/// Gives back one block from MapLargePages.
void UnmapLargePage(void* block) noexcept;

/// `bytes` of zeroed memory mapped on its own. The heap would clear it, touching every page on
/// the calling thread; these pages fault in where they are first written. Throws
/// std::bad_alloc.
void* MapZeroed(std::size_t bytes);

/// The same, backed by huge pages where the system gives them (its 2 MiB-aligned stretches, on
/// Linux): for arrays that many threads fill at once, so that few page faults stand in their way.
void* MapZeroedLarge(std::size_t bytes);

/// Gives back memory from MapZeroed or MapZeroedLarge; `bytes` as asked for there.
void UnmapZeroed(void* at, std::size_t bytes) noexcept;

}  // namespace vemblow
