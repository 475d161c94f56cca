/*
 * Keeps one block of bytes, mapped on Linux and from new[] elsewhere; a growth may move it, so
 * pointers from Data() must be fetched again.
 */
#include "BlockBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vemblow {

#if defined(__linux__)

TBlockBuffer::TBlockBuffer(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
  void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<char*>(at);
}

TBlockBuffer::~TBlockBuffer() {
  munmap(bytes_, size_);
}

void TBlockBuffer::Grow(std::size_t) {
  // The remapping carries over the whole old block, so the count of kept bytes goes unused here.
  void* at = mremap(bytes_, size_, size_ * 2, MREMAP_MAYMOVE);
  if (at == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<char*>(at);
  size_ *= 2;
}

#else

TBlockBuffer::TBlockBuffer(std::size_t size)
    : size_(std::max<std::size_t>(size, 1)), bytes_(new char[size_]) {}

TBlockBuffer::~TBlockBuffer() {
  delete[] bytes_;
}

void TBlockBuffer::Grow(std::size_t kept) {
  // Allocated before any member changes, so a throw leaves the old block intact.
  char* bigger = new char[size_ * 2];
  std::memcpy(bigger, bytes_, kept);
  delete[] bytes_;
  bytes_ = bigger;
  size_ *= 2;
}

#endif

}  // namespace vemblow
