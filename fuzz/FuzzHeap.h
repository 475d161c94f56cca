#pragma once
// The heap as the import fuzzers want it.

#include <malloc.h>

namespace vemblow {

/// Keeps freed blocks of up to 64 MiB in the heap: mapping the import's blocks of 1 MiB afresh
/// for every input costs more than the import itself. (A no-op under AddressSanitizer, which
/// has its own allocator.)
inline void KeepFreedBlocksInTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace vemblow
