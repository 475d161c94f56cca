#pragma once
// Memory in blocks that the system may back with huge pages: filling millions of cells or
// texts then costs few page faults, and giving the memory back is quick.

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

}  // namespace vemblow
