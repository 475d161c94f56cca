#include "CellPages.h"

#include <algorithm>
#include <cstring>

#include "LargePages.h"

namespace vemblow {

TCellPages::~TCellPages() {
  DropPages(0);
}

void TCellPages::Resize(std::size_t cells, TNewCells newCells) {
  const std::size_t pages = (cells + kPageCells - 1) / kPageCells;
  if (pages > kSmallPages) {
    const std::size_t slabs = (pages - kSmallPages + kSlabPages - 1) / kSlabPages;
    if (slabs > slabs_.size()) MapLargePages(slabs - slabs_.size(), slabs_);
  }
  while (pages_.size() < pages) pages_.push_back(NewPage(pages_.size()));
  if (cells > count_) {
    if (newCells == TNewCells::kEmpty) Clear(count_, std::min(cells, usedEnd_));
    usedEnd_ = std::max(usedEnd_, cells);
  } else if (pages_.size() > std::max(pages, kKeptPages)) {
    // Cells once used may hold old values until they are used again (and cleared then); a cut
    // keeps up to kKeptPages, so that a table cut and regrown reuses its faulted pages.
    DropPages(std::max(pages, kKeptPages));
  }
  count_ = cells;
}

void TCellPages::DropAll() {
  DropPages(0);
  count_ = 0;
}

void TCellPages::GiveBack() {
  DropPages((count_ + kPageCells - 1) / kPageCells);
  pages_.shrink_to_fit();
}

void TCellPages::Reserve(std::size_t cells) {
  pages_.reserve((cells + kPageCells - 1) / kPageCells);
}

bool TCellPages::WouldMove(std::size_t cells) const noexcept {
  return (cells + kPageCells - 1) / kPageCells > pages_.capacity();
}

void TCellPages::Write(std::size_t first, std::span<const TCellRef> cells) noexcept {
  while (!cells.empty()) {
    const std::size_t inPage = std::min(cells.size(), kPageCells - first % kPageCells);
    std::memcpy(&(*this)[first], cells.data(), inPage * sizeof(TCellRef));
    first += inPage;
    cells = cells.subspan(inPage);
  }
}

void TCellPages::Clear(std::size_t first, std::size_t last) noexcept {
  while (first < last) {
    const std::size_t end = std::min(last, (first / kPageCells + 1) * kPageCells);
    std::memset(&(*this)[first], 0, (end - first) * sizeof(TCellRef));
    first = end;
  }
}

TCellRef* TCellPages::NewPage(std::size_t index) {
  static_assert(kSlabPages * kPageCells * sizeof(TCellRef) == kLargePage);
  if (index < kSmallPages) {
    smallPages_.reserve(smallPages_.size() + 1);
    // Mapped on its own: its pages fault in where its cells are first written, which a bulk
    // copy does on several threads.
    smallPages_.emplace_back(static_cast<TCellRef*>(MapZeroed(kPageCells * sizeof(TCellRef))));
    return smallPages_.back().get();
  }
  const std::size_t slab = (index - kSmallPages) / kSlabPages;
  if (slab == slabs_.size()) MapLargePages(1, slabs_);
  return static_cast<TCellRef*>(slabs_[slab]) + (index - kSmallPages) % kSlabPages * kPageCells;
}

void TCellPages::TFreePage::operator()(TCellRef* page) const noexcept {
  UnmapZeroed(page, kPageCells * sizeof(TCellRef));
}

void TCellPages::DropPages(std::size_t keep) {
  const std::size_t slabs =
      keep > kSmallPages ? (keep - kSmallPages + kSlabPages - 1) / kSlabPages : 0;
  // Zero the dropped pages of the last kept slab, so that a page taken again is empty.
  const std::size_t slabEnd = kSmallPages + slabs * kSlabPages;
  for (std::size_t page = std::max(keep, kSmallPages); page < std::min(pages_.size(), slabEnd);
       ++page)
    std::memset(pages_[page], 0, kPageCells * sizeof(TCellRef));
  pages_.resize(std::min(keep, pages_.size()));
  smallPages_.resize(std::min(keep, smallPages_.size()));
  for (std::size_t slab = slabs; slab < slabs_.size(); ++slab) UnmapLargePage(slabs_[slab]);
  slabs_.resize(std::min(slabs, slabs_.size()));
  usedEnd_ = std::min(usedEnd_, pages_.size() * kPageCells);
}

}  // namespace vemblow
