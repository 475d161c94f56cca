#include "BlockBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_THREAD__)
#define VEMBLOW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEMBLOW_THREAD_SANITIZER 1
#endif
#endif

namespace vemblow {

#if defined(__linux__)

namespace {

char* MapBytes(std::size_t size) {
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(at);
}

}  // namespace

TBlockBuffer::TBlockBuffer(std::size_t size)
    : size_(std::max<std::size_t>(size, 1)), bytes_(MapBytes(size_)) {}

TBlockBuffer::~TBlockBuffer() {
  munmap(bytes_, size_);
}

#if defined(VEMBLOW_THREAD_SANITIZER)
// ThreadSanitizer does not follow mremap: the bytes would move without their shadow, and what
// it knew of the old address's accesses would stay there for the next block mapped at it, so it
// would report races on bytes that no two threads share.
void TBlockBuffer::Grow(std::size_t kept) {
  char* bigger = MapBytes(size_ * 2);
  std::memcpy(bigger, bytes_, kept);
  munmap(bytes_, size_);
  bytes_ = bigger;
  size_ *= 2;
}
#else
void TBlockBuffer::Grow(std::size_t) {
  void* at = mremap(bytes_, size_, size_ * 2, MREMAP_MAYMOVE);
  if (at == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<char*>(at);
  size_ *= 2;
}
#endif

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
