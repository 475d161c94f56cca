#pragma once
// The import's read buffer.

#include <cstddef>

namespace vemblow {

/// A read buffer that grows without touching the bytes it has not been given yet. On Linux it
/// is mapped memory that grows by remapping, so a line of a gigabyte costs no copies (under
/// ThreadSanitizer, which does not follow a remapping, it maps anew and copies the kept bytes).
class TBlockBuffer {
 public:
  explicit TBlockBuffer(std::size_t size);
  ~TBlockBuffer();
  TBlockBuffer(const TBlockBuffer&) = delete;
  TBlockBuffer& operator=(const TBlockBuffer&) = delete;

  char* Data() noexcept { return bytes_; }
  std::size_t Size() const noexcept { return size_; }
  /// Doubles the size, keeping the first `kept` bytes. Throws std::bad_alloc.
  void Grow(std::size_t kept);

 private:
  std::size_t size_;
  char* bytes_;
};

}  // namespace vemblow
