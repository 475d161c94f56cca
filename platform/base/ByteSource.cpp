#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "InOutError.h"

namespace vemblow {

std::size_t TByteSource::ReadAt(std::int64_t, char*, std::size_t) {
  throw std::logic_error("this byte source has no positional reads");
}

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

}  // namespace vemblow
