#pragma once
// The string grid's cells, in pages that large grids take from slabs of 2 MiB.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "PackedCell.h"

namespace vemblow {

/// Whether cells added by a growth read empty, or are written by the caller before anything
/// reads them (so they need not be cleared).
enum class TNewCells { kEmpty, kWrittenByCaller };

/// Cells (TCellRef) in pages of kPageCells, addressed from 0. The first kSmallPages are mapped one
/// by one; the rest come from slabs of kSlabPages pages, so that millions of rows cost few
/// mappings. The table of pages moves only when it grows past its
/// capacity (see Reserve, WouldMove). Not thread-safe, but cells apart may be read and written
/// on several threads at once while the table does not move.
class TCellPages {
 public:
  static constexpr std::size_t kPageCells = std::size_t{1} << 15;

  TCellPages() = default;
  ~TCellPages();
  TCellPages(const TCellPages&) = delete;
  TCellPages& operator=(const TCellPages&) = delete;

  /// The cells in use.
  std::size_t Count() const noexcept { return count_; }
  TCellRef& operator[](std::size_t i) noexcept { return pages_[i / kPageCells][i % kPageCells]; }
  TCellRef operator[](std::size_t i) const noexcept {
    return pages_[i / kPageCells][i % kPageCells];
  }

  /// Sets the cells in use. Cells beyond the old count read empty unless kWrittenByCaller;
  /// cells cut keep their memory, up to kKeptPages, for growing again. Throws std::bad_alloc.
  void Resize(std::size_t cells, TNewCells newCells = TNewCells::kEmpty);
  /// Drops every cell and page.
  void DropAll();
  /// Gives back the pages that a cut kept beyond the cells in use.
  void GiveBack();
  /// Makes room in the table of pages for `cells` cells, so that growing to them leaves it where
  /// it is.
  void Reserve(std::size_t cells);
  /// Whether growing to `cells` cells would move the table of pages.
  bool WouldMove(std::size_t cells) const noexcept;
  /// Copies `cells` to the cells from `first` on, a page at a time.
  void Write(std::size_t first, std::span<const TCellRef> cells) noexcept;

 private:
  static constexpr std::size_t kSmallPages = 16;
  static constexpr std::size_t kSlabPages = 16;
  static constexpr std::size_t kKeptPages = 2048;  // 256 MiB of cells kept over a cut

  TCellRef* NewPage(std::size_t index);
  void DropPages(std::size_t keep);
  void Clear(std::size_t first, std::size_t last) noexcept;

  struct TFreePage {
    void operator()(TCellRef* page) const noexcept;
  };
  std::vector<TCellRef*> pages_;  // the table of pages: small pages, then the slabs' pages
  std::vector<std::unique_ptr<TCellRef[], TFreePage>> smallPages_;  // the first kSmallPages
  std::vector<void*> slabs_;                                        // from MapLargePages
  /// Cells in use: count_ <= pages_.size() * kPageCells.
  std::size_t count_ = 0;
  /// Cells from usedEnd_ on are all zero; those in [count_, usedEnd_) were in use before a cut
  /// and are cleared when used again. count_ <= usedEnd_ <= pages_.size() * kPageCells.
  std::size_t usedEnd_ = 0;
};

}  // namespace vemblow
