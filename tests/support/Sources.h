#pragma once
// What the tests and the fuzzers import from: bytes in memory behind the byte source seam, read
// in order or by offset, a few at a time and failing at a chosen byte; and a file in memory
// behind the file seam that another process changes while it is read.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/ByteSource.h"
#include "platform/base/FileSource.h"

namespace vemblow {

/// Bytes from memory, handed out at most `chunk` at a time, optionally failing with
/// EInOutError(failCode) once `failAfter` bytes have been handed out. Reads in order only.
class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::string bytes,
                         std::size_t chunk = std::numeric_limits<std::size_t>::max(),
                         std::size_t failAfter = std::numeric_limits<std::size_t>::max(),
                         int failCode = 1005);
  std::size_t Read(char* buffer, std::size_t size) override;
  std::int64_t SizeHint() const override { return static_cast<std::int64_t>(bytes_.size()); }
  /// The same bytes, chunks and failure, from the start.
  std::unique_ptr<TByteSource> ReadAgain() override {
    return std::make_unique<TMemorySource>(bytes_, chunk_, failAfter_, failCode_);
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t failAfter_;
  int failCode_;
  std::size_t at_ = 0;
};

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

/// A file in memory behind the file seam (TFileAccess) that changes between two reads, as if
/// another process cut or rewrote it (logrotate's copytruncate leaves a live log so): right
/// before read number `after` + 1, `change` runs on its bytes. Each read hands out at most
/// `chunk` bytes (short by default, so that a file of a few hundred KiB takes many). Records
/// what the reads before the change covered. Safe to read from several threads at once.
class TChangingMemoryFile final : public TFileAccess {
 public:
  static constexpr std::size_t kShortRead = 4096;

  TChangingMemoryFile(std::string bytes, int after, std::function<void(std::string&)> change,
                      std::size_t chunk = kShortRead)
      : bytes_(std::move(bytes)), after_(after), change_(std::move(change)), chunk_(chunk) {}
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override;
  std::int64_t Size() override;
  bool MayShrink() const override { return true; }

  /// Whether the change has happened.
  bool Changed();
  /// The first byte that no read before the change handed out.
  std::int64_t ReadBeforeTheChange();

 private:
  std::mutex mutex_;
  std::string bytes_;
  int after_;
  std::function<void(std::string&)> change_;
  std::size_t chunk_;
  int reads_ = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> read_;  // [from, to) before the change
};

}  // namespace vemblow
