#pragma once
// Byte sources for the tests and fuzzers, beside platform/base's TMemorySource (reads in order):
// positional reads over memory, short reads, and failures at a chosen byte.

#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/ByteSource.h"

namespace vemblow {

/// Bytes from memory with positional reads, like a regular file. Each read hands out at most
/// `chunk` bytes and stops in front of byte `failAfter`; a read from there on throws, with
/// EInOutError(failCode), or std::bad_alloc when `outOfMemory`. Read() follows the same rules,
/// so one source serves both ways of importing.
class TPositionalSource final : public TByteSource {
 public:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  explicit TPositionalSource(std::string bytes, std::size_t chunk = kNever,
                             std::size_t failAfter = kNever, int failCode = 1005,
                             bool outOfMemory = false);
  std::size_t Read(char* buffer, std::size_t size) override;
  std::int64_t SizeHint() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool CanReadAt() const override { return true; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override;

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t failAfter_;
  int failCode_;
  bool outOfMemory_;
  std::size_t at_ = 0;
};

}  // namespace vemblow
