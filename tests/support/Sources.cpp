#include "Sources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/InOutError.h"

namespace vemblow {

TMemorySource::TMemorySource(std::string bytes, std::size_t chunk, std::size_t failAfter,
                             int failCode)
    : bytes_(std::move(bytes)),
      chunk_(std::max<std::size_t>(chunk, 1)),
      failAfter_(failAfter),
      failCode_(failCode) {}

std::size_t TMemorySource::Read(char* buffer, std::size_t size) {
  if (at_ >= failAfter_) throw EInOutError(failCode_);
  std::size_t n = std::min({size, chunk_, bytes_.size() - at_, failAfter_ - at_});
  std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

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

std::size_t TChangingMemoryFile::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
  const std::lock_guard lock(mutex_);
  if (reads_++ == after_) change_(bytes_);
  const auto at = static_cast<std::size_t>(offset);
  const std::size_t got = at >= bytes_.size() ? 0 : std::min({size, bytes_.size() - at, chunk_});
  if (got > 0) std::memcpy(buffer, bytes_.data() + at, got);
  if (reads_ <= after_) read_.emplace_back(offset, offset + static_cast<std::int64_t>(got));
  return got;
}

std::int64_t TChangingMemoryFile::Size() {
  const std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(bytes_.size());
}

bool TChangingMemoryFile::Changed() {
  const std::lock_guard lock(mutex_);
  return reads_ > after_;
}

std::int64_t TChangingMemoryFile::ReadBeforeTheChange() {
  const std::lock_guard lock(mutex_);
  std::sort(read_.begin(), read_.end());
  std::int64_t end = 0;
  for (const auto& [from, to] : read_) {
    if (from > end) break;
    end = std::max(end, to);
  }
  return end;
}

}  // namespace vemblow
