#include "StringGrid.h"
#include "Parallel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vemblow {

/// The stores a grid's cells point into. Only ever grows; a grid that wants to let stores go
/// starts a new set, and texts handed out earlier keep the old one alive. Sets never contain
/// sets: merging one takes its members, so no reference cycle can form between grids.
class TStringGrid::TStoreSet final : public TTextStore {
 public:
  void Add(const TTextStore* store) {
    if (store == nullptr || store == this) return;
    if (auto* set = dynamic_cast<const TStoreSet*>(store)) {
      for (const TStoreRef& member : set->members_) Add(member.Get());
      return;
    }
    if (known_.insert(store).second) members_.emplace_back(store);
  }
  std::size_t Size() const noexcept { return members_.size(); }

 private:
  std::vector<TStoreRef> members_;
  std::unordered_set<const TTextStore*> known_;
};

TStringGrid::TStringGrid(int colCount, std::int64_t rowCount, int fixedCols, int fixedRows)
    : colCount_(std::max(colCount, 1)),
      rowCount_(std::max<std::int64_t>(rowCount, 1)),
      fixedCols_(0),
      fixedRows_(0),
      colWidths_(static_cast<std::size_t>(colCount_), kDefaultColWidth),
      stores_(new TStoreSet()) {
  stores_->AddRef();
  Resize(static_cast<std::size_t>(colCount_) * static_cast<std::size_t>(rowCount_));
  SetFixedCols(fixedCols);
  SetFixedRows(fixedRows);
  pending_ = gcNone;
}

TStringGrid::~TStringGrid() {
  stores_->Release();
  DropPages(0);
}

void TStringGrid::SetColCount(int count) {
  count = std::max(count, 1);
  if (count == colCount_) return;
  std::vector<TText> old;
  old.reserve(cellCount_);
  for (std::int64_t r = 0; r < rowCount_; ++r)
    for (int c = 0; c < colCount_; ++c) old.push_back(Cell(c, r));
  const int oldCols = colCount_;
  colCount_ = count;
  colWidths_.resize(static_cast<std::size_t>(count), kDefaultColWidth);
  if (fixedCols_ >= count) fixedCols_ = count - 1;
  DropPages(0);
  longCells_.clear();
  cellCount_ = 0;
  Resize(static_cast<std::size_t>(colCount_) * static_cast<std::size_t>(rowCount_));
  for (std::int64_t r = 0; r < rowCount_; ++r)
    for (int c = 0; c < std::min(oldCols, count); ++c)
      SetCell(c, r, old[static_cast<std::size_t>(r) * static_cast<std::size_t>(oldCols) + c]);
  Changed(gcShape | gcCells | gcSizes);
}

void TStringGrid::SetRowCount(std::int64_t count) {
  count = std::max<std::int64_t>(count, 1);
  if (count == rowCount_) return;
  const bool shrinking = count < rowCount_;
  rowCount_ = count;
  if (fixedRows_ >= count) fixedRows_ = static_cast<int>(count - 1);
  rowHeights_.erase(rowHeights_.lower_bound(count), rowHeights_.end());
  Resize(static_cast<std::size_t>(colCount_) * static_cast<std::size_t>(rowCount_));
  if (shrinking) RebuildStores();
  Changed(gcShape | gcCells);
}

void TStringGrid::SetFixedCols(int count) {
  if (count < 0 || count >= colCount_)
    throw std::invalid_argument("Fixed column count must be less than column count");
  if (count == fixedCols_) return;
  fixedCols_ = count;
  Changed(gcShape);
}

void TStringGrid::SetFixedRows(int count) {
  if (count < 0 || count >= rowCount_)
    throw std::invalid_argument("Fixed row count must be less than row count");
  if (count == fixedRows_) return;
  fixedRows_ = count;
  Changed(gcShape);
}

int TStringGrid::ColWidth(int col) const {
  if (col < 0 || col >= colCount_) return kDefaultColWidth;
  return colWidths_[static_cast<std::size_t>(col)];
}

void TStringGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= colCount_) throw std::out_of_range("column index out of range");
  colWidths_[static_cast<std::size_t>(col)] = width;
  Changed(gcSizes);
}

int TStringGrid::RowHeight(std::int64_t row) const {
  auto it = rowHeights_.find(row);
  return it == rowHeights_.end() ? defaultRowHeight_ : it->second;
}

void TStringGrid::SetRowHeight(std::int64_t row, int height) {
  if (row < 0 || row >= rowCount_) throw std::out_of_range("row index out of range");
  if (height == defaultRowHeight_)
    rowHeights_.erase(row);
  else
    rowHeights_[row] = height;
  Changed(gcSizes);
}

void TStringGrid::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = height;
  rowHeights_.clear();
  Changed(gcSizes);
}

TText TStringGrid::Cell(int col, std::int64_t row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return TText();
  const TPacked packed = SlotAt(static_cast<std::size_t>(row) * colCount_ + col);
  if ((packed & kLongMark) == kLongMark) return longCells_[packed >> kSizeBits];
  const std::string_view bytes = Unpack(packed);
  if (bytes.empty()) return TText();
  return TText(bytes, TStoreRef(stores_));
}

std::string_view TStringGrid::CellView(int col, std::int64_t row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return {};
  return Unpack(SlotAt(static_cast<std::size_t>(row) * colCount_ + col));
}

void TStringGrid::SetCell(int col, std::int64_t row, const TText& text) {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
    throw std::out_of_range("cell index out of range");
  Slot(static_cast<std::size_t>(row) * colCount_ + col) = Pack(text.View(), &text);
  Changed(gcCells);
}

void TStringGrid::AppendRows(std::span<const std::string_view> cells, const TStoreRef& store) {
  const std::size_t cols = static_cast<std::size_t>(colCount_);
  if (cells.empty() || cells.size() % cols != 0) return;
  KeepStore(store.Get());
  std::size_t at = cellCount_;
  rowCount_ += static_cast<std::int64_t>(cells.size() / cols);
  Resize(at + cells.size(), true);
  for (std::string_view bytes : cells) Slot(at++) = PackKept(bytes, store.Get());
  Changed(gcShape | gcCells);
}

void TStringGrid::AppendRowsFrom(const TStringGrid& source, std::span<const std::int64_t> rows) {
  if (rows.empty()) return;
  KeepStore(source.stores_);
  const std::size_t cols = static_cast<std::size_t>(colCount_);
  const std::size_t base = cellCount_;
  rowCount_ += static_cast<std::int64_t>(rows.size());
  Resize(base + rows.size() * cols, true);
  // Copying cells is reading memory all over the source: millions of rows are copied in parts
  // on several threads. Long cells need longCells_, so they are packed afterwards, in order.
  // Every new cell is written here, as the cells reused from an earlier cut are not cleared.
  const int shared = std::min(colCount_, source.colCount_);
  const auto copy = [&](std::size_t first, std::size_t last, std::vector<std::size_t>& longOnes) {
    for (std::size_t i = first; i < last; ++i) {
      const std::int64_t row = rows[i];
      const bool inSource = row >= 0 && row < source.rowCount_;
      const std::size_t from = inSource ? static_cast<std::size_t>(row) * source.colCount_ : 0;
      for (int col = 0; col < colCount_; ++col) {
        TPacked& to = Slot(base + i * cols + static_cast<std::size_t>(col));
        to = inSource && col < shared ? source.SlotAt(from + static_cast<std::size_t>(col)) : 0;
        if ((to & kLongMark) == kLongMark) {
          longOnes.push_back(i * cols + static_cast<std::size_t>(col));
          to = 0;
        }  // else in a store of source's set, now kept too
      }
    }
  };
  constexpr std::size_t kPart = std::size_t{1} << 15;
  const std::size_t parts = std::clamp<std::size_t>(
      rows.size() / kPart, 1, std::min<std::size_t>(8, static_cast<std::size_t>(RunnableCpus())));
  std::vector<std::vector<std::size_t>> longOnes(parts);
  RunInParts(parts, [&](std::size_t p) {
    copy(rows.size() * p / parts, rows.size() * (p + 1) / parts, longOnes[p]);
  });
  for (const std::vector<std::size_t>& cells : longOnes)
    for (std::size_t cell : cells) {
      const std::size_t from =
          static_cast<std::size_t>(rows[cell / cols]) * source.colCount_ + cell % cols;
      const TText& text = source.longCells_[source.SlotAt(from) >> kSizeBits];
      Slot(base + cell) = Pack(text.View(), &text);
    }
  Changed(gcShape | gcCells);
}

unsigned TStringGrid::AcknowledgeChanges() noexcept {
  const unsigned what = pending_;
  pending_ = gcNone;
  return what;
}

TStringGrid::TPacked& TStringGrid::Slot(std::size_t index) {
  return pages_[index / kPageCells][index % kPageCells];
}

TStringGrid::TPacked TStringGrid::SlotAt(std::size_t index) const {
  return pages_[index / kPageCells][index % kPageCells];
}

TStringGrid::TPacked TStringGrid::Pack(std::string_view bytes, const TText* owner) {
  if (bytes.empty()) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (bytes.size() >= kLongMark || address >= kMaxPointer) {
    longCells_.emplace_back(bytes, TStoreRef(owner->Store()));
    return (static_cast<TPacked>(longCells_.size() - 1) << kSizeBits) | kLongMark;
  }
  KeepStore(owner->Store());
  return (static_cast<TPacked>(address) << kSizeBits) | bytes.size();
}

TStringGrid::TPacked TStringGrid::PackKept(std::string_view bytes, const TTextStore* store) {
  if (bytes.empty()) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (bytes.size() >= kLongMark || address >= kMaxPointer) {
    longCells_.emplace_back(bytes, TStoreRef(store));
    return (static_cast<TPacked>(longCells_.size() - 1) << kSizeBits) | kLongMark;
  }
  return (static_cast<TPacked>(address) << kSizeBits) | bytes.size();
}

void TStringGrid::KeepStore(const TTextStore* store) {
  if (store == nullptr || store == stores_) return;
  // Copying many cells from one source is the common case: merge a source once, and again
  // only when it has grown.
  auto* set = dynamic_cast<const TStoreSet*>(store);
  const std::size_t members = set ? set->Size() : 0;
  if (store == lastStore_ && members == lastStoreMembers_) return;
  stores_->Add(store);
  lastStore_ = store;
  lastStoreMembers_ = members;
}

void TStringGrid::Resize(std::size_t cells, bool written) {
  const std::size_t pages = (cells + kPageCells - 1) / kPageCells;
  while (pages_.size() < pages) pages_.push_back(NewPage(pages_.size()));
  if (cells > cellCount_) {
    if (!written) ClearCells(cellCount_, std::min(cells, usedEnd_));
    usedEnd_ = std::max(usedEnd_, cells);
  } else if (pages_.size() > std::max(pages, kKeptPages)) {
    // Cells once used may hold old values until they are used again (and cleared then); a cut
    // keeps up to kKeptPages, so that a table cut and regrown reuses its faulted pages.
    DropPages(std::max(pages, kKeptPages));
  }
  cellCount_ = cells;
}

void TStringGrid::ClearCells(std::size_t first, std::size_t last) {
  while (first < last) {
    const std::size_t end = std::min(last, (first / kPageCells + 1) * kPageCells);
    std::memset(&Slot(first), 0, (end - first) * sizeof(TPacked));
    first = end;
  }
}

namespace {

constexpr std::size_t kSlabBytes = std::size_t{2} << 20;

/// kSlabBytes of zeroed memory, aligned to them where huge pages can back it.
std::uint64_t* NewSlab() {
#if defined(__linux__)
  void* at =
      mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t aligned = (base + kSlabBytes - 1) & ~(kSlabBytes - 1);
  if (aligned > base) munmap(at, aligned - base);
  munmap(reinterpret_cast<void*>(aligned + kSlabBytes), base + kSlabBytes - aligned);
  madvise(reinterpret_cast<void*>(aligned), kSlabBytes, MADV_HUGEPAGE);
  return reinterpret_cast<std::uint64_t*>(aligned);
#else
  return new std::uint64_t[kSlabBytes / sizeof(std::uint64_t)]();
#endif
}

void FreeSlab(std::uint64_t* slab) {
#if defined(__linux__)
  munmap(slab, kSlabBytes);
#else
  delete[] slab;
#endif
}

}  // namespace

TStringGrid::TPacked* TStringGrid::NewPage(std::size_t index) {
  static_assert(kSlabPages * kPageCells * sizeof(TPacked) == kSlabBytes);
  if (index < kSmallPages) {
    smallPages_.push_back(std::make_unique<TPacked[]>(kPageCells));
    return smallPages_.back().get();
  }
  const std::size_t slab = (index - kSmallPages) / kSlabPages;
  if (slab == slabs_.size()) {
    slabs_.reserve(slab + 1);
    slabs_.push_back(NewSlab());
  }
  return slabs_[slab] + (index - kSmallPages) % kSlabPages * kPageCells;
}

void TStringGrid::DropPages(std::size_t keep) {
  const std::size_t slabs =
      keep > kSmallPages ? (keep - kSmallPages + kSlabPages - 1) / kSlabPages : 0;
  // Zero the dropped pages of the last kept slab, so that a page taken again is empty.
  const std::size_t slabEnd = kSmallPages + slabs * kSlabPages;
  for (std::size_t page = std::max(keep, kSmallPages); page < std::min(pages_.size(), slabEnd);
       ++page)
    std::memset(pages_[page], 0, kPageCells * sizeof(TPacked));
  pages_.resize(std::min(keep, pages_.size()));
  smallPages_.resize(std::min(keep, smallPages_.size()));
  for (std::size_t slab = slabs; slab < slabs_.size(); ++slab) FreeSlab(slabs_[slab]);
  slabs_.resize(std::min(slabs, slabs_.size()));
  usedEnd_ = std::min(usedEnd_, pages_.size() * kPageCells);
}

void TStringGrid::RebuildStores() {
  // Let go of what the dropped rows kept alive, when what remains is small enough to copy.
  constexpr std::size_t kCopyLimit = 4096;
  if (cellCount_ > kCopyLimit) return;
  std::vector<std::string> keep(cellCount_);
  for (std::size_t i = 0; i < cellCount_; ++i) keep[i] = std::string(Unpack(SlotAt(i)));
  stores_->Release();
  stores_ = new TStoreSet();
  stores_->AddRef();
  lastStore_ = nullptr;
  longCells_.clear();
  for (std::size_t i = 0; i < cellCount_; ++i) {
    const TText copy = TText::Copy(keep[i]);
    Slot(i) = Pack(copy.View(), &copy);
  }
}

void TStringGrid::Changed(unsigned what) {
  ++generation_;
  const bool tell = pending_ == gcNone;
  pending_ |= what;
  if (tell && observer_) observer_->GridChanged(*this);
}

}  // namespace vemblow
