#pragma once
// A grid cell in 4 bytes (TCellRef), and the 8-byte form (TPackedCell) of the cells that do not
// fit in 4.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LargePages.h"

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

// ---- Cells of 4 bytes -----------------------------------------------------------------------

/// A cell as the grid's pages hold it. 0 is the empty cell. With kWideCellBit set, the other
/// bits are an index into the grid's own list of wide cells (TPackedCell), which hold any text;
/// else the cell names a counted text (its size in one or three bytes in front of its bytes, see
/// CountedBytes) in a text page: the page's number above kRefPlaceBits, the text's place in
/// the page, in units of kCountedAlign, below. Text pages are the large pages that arenas cut
/// their chunks from (TTextArena::PutCounted); their numbers are the process's, so a cell copied
/// from one grid into another names the same bytes.
using TCellRef = std::uint32_t;

inline constexpr TCellRef kWideCellBit = TCellRef{1} << 31;
inline constexpr unsigned kRefPlaceBits = 20;
inline constexpr std::size_t kCountedAlign = 2;
static_assert(kCountedAlign << kRefPlaceBits == kLargePage, "a place for each second byte");
/// Text pages there can be at once, number 0 (which would make a cell 0) among them but never
/// given: 4 GiB of counted texts less one page.
inline constexpr std::size_t kTextPages = std::size_t{1} << (31 - kRefPlaceBits);
/// The largest counted text; its size takes three bytes from 0xFF on.
inline constexpr std::size_t kMaxCountedSize = 0xFFFF;
/// The most wide cells a grid can hold.
inline constexpr std::size_t kMaxWideCells = kWideCellBit - 1;

inline bool IsWideCell(TCellRef ref) noexcept {
  return (ref & kWideCellBit) != 0;
}
inline std::size_t WideCellIndex(TCellRef ref) noexcept {
  return ref & ~kWideCellBit;
}
/// Expects index <= kMaxWideCells.
inline TCellRef WideCellRef(std::size_t index) noexcept {
  return kWideCellBit | static_cast<TCellRef>(index);
}

/// The numbers of the text pages: a page's first byte by its number. A number is given to a
/// page when it is mapped and taken back when it is unmapped, which happens only once no cell
/// names a text in it (the grids keep the stores alive that keep the pages alive).
class TTextPages {
 public:
  /// A free number for the page at `base`; 0 when all are taken (its texts then go into wide
  /// cells). Safe on any thread.
  static std::size_t Register(const char* base) noexcept;
  static void Unregister(std::size_t number) noexcept;
  /// The first byte of page `number`. A relaxed load suffices: a cell naming the page was
  /// made after the page was registered and reached its reader through the store's hand-over.
  static const char* Base(std::size_t number) noexcept {
    return bases_[number].load(std::memory_order_relaxed);
  }

 private:
  static inline std::array<std::atomic<const char*>, kTextPages> bases_{};
};

/// The cell naming the counted text at `at` in page `number`; `at` is kCountedAlign-aligned
/// from the page's first byte.
inline TCellRef CountedCellRef(std::size_t number, std::size_t at) noexcept {
  return static_cast<TCellRef>(number << kRefPlaceBits | at / kCountedAlign);
}

/// Where the count of a cell that is not wide, and so the start of its bytes, lies; null for
/// an empty cell.
inline const void* CountedPlace(TCellRef ref) noexcept {
  if (ref == 0) return nullptr;
  return TTextPages::Base(ref >> kRefPlaceBits) +
         (ref & ((TCellRef{1} << kRefPlaceBits) - 1)) * kCountedAlign;
}

/// The bytes of a cell that is not wide. In bounds: the cell was made by CountedCellRef for a
/// text that TTextArena::PutCounted wrote, in a page that a store the grid keeps holds.
inline std::string_view CountedBytes(TCellRef ref) noexcept {
  const auto* at = static_cast<const unsigned char*>(CountedPlace(ref));
  if (!at) return {};
  if (at[0] < 0xFF) return {reinterpret_cast<const char*>(at + 1), at[0]};
  return {reinterpret_cast<const char*>(at + 3), static_cast<std::size_t>(at[1] | at[2] << 8)};
}

}  // namespace vemblow
