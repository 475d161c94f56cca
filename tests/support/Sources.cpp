#include "Sources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/InOutError.h"

namespace vemblow {

TPositionalSource::TPositionalSource(std::string bytes, std::size_t chunk, std::size_t failAfter,
                                     int failCode, bool outOfMemory)
    : bytes_(std::move(bytes)),
      chunk_(std::max<std::size_t>(chunk, 1)),
      failAfter_(failAfter),
      failCode_(failCode),
      outOfMemory_(outOfMemory) {}

std::size_t TPositionalSource::Read(char* buffer, std::size_t size) {
  const std::size_t got = ReadAt(static_cast<std::int64_t>(at_), buffer, size);
  at_ += got;
  return got;
}

std::size_t TPositionalSource::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
  const auto from = static_cast<std::size_t>(offset);
  if (from >= failAfter_) {
    if (outOfMemory_) throw std::bad_alloc();
    throw EInOutError(failCode_);
  }
  if (from >= bytes_.size()) return 0;
  const std::size_t n = std::min({size, chunk_, bytes_.size() - from, failAfter_ - from});
  std::memcpy(buffer, bytes_.data() + from, n);
  return n;
}

}  // namespace vemblow
