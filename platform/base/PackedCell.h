#pragma once
// A grid cell packed in 8 bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vemblow {

/// A packed cell: the address of its bytes above kCellSizeBits, their size below; 0 is the empty
/// cell. A size of kLongCellMark marks an index into the grid's own list of long cells instead.
/// User-space addresses of the systems we build for fit in 48 bits; bytes at an address that
/// does not are packed as a long cell, so an address unpacked is always one that was packed.
using TPackedCell = std::uint64_t;

inline constexpr std::uint64_t kCellSizeBits = 16;
inline constexpr std::uint64_t kLongCellMark = (std::uint64_t{1} << kCellSizeBits) - 1;
inline constexpr std::uint64_t kMaxCellPointer = std::uint64_t{1} << (64 - kCellSizeBits);

/// Packs bytes that a store keeps alive; false for bytes that only a long cell can hold (64 KiB
/// and more, or above a 48-bit address). Safe on any thread.
inline bool PackShortCell(std::string_view bytes, TPackedCell& packed) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (bytes.empty()) {
    packed = 0;
    return true;
  }
  if (bytes.size() >= kLongCellMark || address >= kMaxCellPointer) return false;
  packed = (static_cast<TPackedCell>(address) << kCellSizeBits) | bytes.size();
  return true;
}

/// The packed cell of long cell number `index`.
inline TPackedCell PackLongCell(std::size_t index) noexcept {
  return (static_cast<TPackedCell>(index) << kCellSizeBits) | kLongCellMark;
}

inline bool IsLongCell(TPackedCell packed) noexcept {
  return (packed & kLongCellMark) == kLongCellMark;
}
inline std::size_t LongCellIndex(TPackedCell packed) noexcept {
  return static_cast<std::size_t>(packed >> kCellSizeBits);
}

/// The bytes of a cell that is not long. In bounds: the address and size are those PackShortCell
/// was given, of bytes that the grid's stores keep alive.
inline std::string_view ShortCellBytes(TPackedCell packed) noexcept {
  if (packed == 0) return {};
  return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(packed >> kCellSizeBits)),
          static_cast<std::size_t>(packed & kLongCellMark)};
}

}  // namespace vemblow
