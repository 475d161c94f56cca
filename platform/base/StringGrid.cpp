#include "StringGrid.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace vemblow {

namespace {

/// A generation no grid has had yet.
std::uint64_t NextGeneration() noexcept {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

/// The stores a grid's cells point into. Only ever grows; a grid that wants to let stores go
/// starts a new set, and texts handed out earlier keep the old one alive. Sets never contain
/// sets: merging one takes its members, so no reference cycle can form between grids.
class TStringGrid::TStoreSet final : public TTextStore {
 public:
  /// A number no other set of the process has had: a set's address may be taken again by a new
  /// set once it is freed, its serial never.
  std::uint64_t Serial() const noexcept { return serial_; }
  void Add(const TTextStore* store) {
    if (store == nullptr || store == this) return;
    if (auto* set = dynamic_cast<const TStoreSet*>(store)) {
      for (const TStoreRef& member : set->members_) Add(member.Get());
      return;
    }
    if (known_.insert(store).second) members_.emplace_back(store);
  }
  std::size_t Size() const noexcept { return members_.size(); }
  /// The bytes used of the arenas among the members.
  std::size_t ArenaBytes() const {
    std::size_t bytes = 0;
    for (const TStoreRef& member : members_)
      if (auto* arena = dynamic_cast<const TTextArena*>(member.Get())) bytes += arena->BytesUsed();
    return bytes;
  }

 private:
  static std::uint64_t NextSerial() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  const std::uint64_t serial_ = NextSerial();
  std::vector<TStoreRef> members_;
  std::unordered_set<const TTextStore*> known_;  // members_, which keep them alive
};

namespace {

/// The stores a grid's cells point into, and its long cells, kept together.
class TKeptCells final : public TTextStore {
 public:
  TKeptCells(const TTextStore* stores, std::vector<TText> longCells)
      : stores_(stores), longCells_(std::move(longCells)) {}

 private:
  TStoreRef stores_;
  std::vector<TText> longCells_;
};

}  // namespace

TStoreRef TStringGrid::KeepCells() const {
  return TStoreRef(new TKeptCells(stores_, longCells_));
}

TStringGrid::TStringGrid(int colCount, std::int64_t rowCount, int fixedCols, int fixedRows)
    : colCount_(std::max(colCount, 1)),
      rowCount_(std::max<std::int64_t>(rowCount, 1)),
      fixedCols_(0),
      fixedRows_(0),
      colWidths_(static_cast<std::size_t>(colCount_), kDefaultColWidth),
      stores_(new TStoreSet()),
      generation_(NextGeneration()) {
  stores_->AddRef();
  cells_.Resize(static_cast<std::size_t>(colCount_) * static_cast<std::size_t>(rowCount_));
  SetFixedCols(fixedCols);
  SetFixedRows(fixedRows);
  pending_ = gcNone;
}

TStringGrid::~TStringGrid() {
  stores_->Release();
}

void TStringGrid::SetColCount(int count) {
  count = std::max(count, 1);
  if (count == colCount_) return;
  std::vector<TText> old;
  old.reserve(cells_.Count());
  for (std::int64_t r = 0; r < rowCount_; ++r)
    for (int c = 0; c < colCount_; ++c) old.push_back(Cell(c, r));
  const int oldCols = colCount_;
  colCount_ = count;
  colWidths_.resize(static_cast<std::size_t>(count), kDefaultColWidth);
  if (fixedCols_ >= count) fixedCols_ = count - 1;
  cells_.DropAll();
  wideCells_.clear();
  longCells_.clear();
  cells_.Resize(static_cast<std::size_t>(colCount_) * static_cast<std::size_t>(rowCount_));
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
  cells_.Resize(static_cast<std::size_t>(colCount_) * static_cast<std::size_t>(rowCount_));
  if (shrinking) {
    rowValues_.CutTo(count);
    RebuildStores();
  }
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
  const TCellRef ref = cells_[static_cast<std::size_t>(row) * colCount_ + col];
  if (IsWideCell(ref) && IsLongCell(wideCells_[WideCellIndex(ref)]))
    return longCells_[LongCellIndex(wideCells_[WideCellIndex(ref)])];
  const std::string_view bytes = Unpack(ref);
  if (bytes.empty()) return TText();
  return TText(bytes, TStoreRef(stores_));
}

void TStringGrid::SetCell(int col, std::int64_t row, const TText& text) {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
    throw std::out_of_range("cell index out of range");
  SetWide(static_cast<std::size_t>(row) * colCount_ + col, Pack(text.View(), &text));
  Changed(gcCells);
}

void TStringGrid::AppendRows(std::span<const std::string_view> cells, const TStoreRef& store) {
  const std::size_t cols = static_cast<std::size_t>(colCount_);
  if (cells.empty() || cells.size() % cols != 0) return;
  std::vector<TCellRef> packed(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) packed[i] = NewWide(PackLong(cells[i], store));
  const std::size_t first = cells_.Count();
  GrowWritten(rowCount_ + static_cast<std::int64_t>(cells.size() / cols), store.Get());
  cells_.Write(first, packed);
}

namespace {

/// The parts a copy of `rows` rows runs in: one per 32 Ki rows.
std::size_t CopyParts(std::size_t rows) {
  return RowParts(rows, std::size_t{1} << 15);
}

}  // namespace

void TStringGrid::AppendRowsFrom(const TStringGrid& source, std::span<const std::int64_t> rows) {
  if (rows.empty()) return;
  const std::size_t parts = CopyParts(rows.size());
  const bool values = GrowValuesForCopy(source, rows.size());
  const std::size_t base = GrowForCopy(source, rows.size());
  CopyRowsInParts(source, base, parts, values, [&](std::size_t part, const auto& copy) {
    const auto [first, last] = PartRange(rows.size(), part, parts);
    for (std::size_t i = first; i < last; ++i) copy(i, rows[i]);
  });
}

void TStringGrid::AppendRowsWhere(const TStringGrid& source, std::span<const std::uint8_t> keys,
                                  std::uint8_t key) {
  keys = keys.first(std::min(keys.size(), static_cast<std::size_t>(source.rowCount_)));
  // Counted first, so that each part knows where its rows go.
  const std::size_t parts = CopyParts(keys.size());
  std::vector<std::size_t> firstOut(parts + 1, 0);
  for (std::size_t part = 0; part < parts; ++part) {
    const auto [first, last] = PartRange(keys.size(), part, parts);
    const std::span<const std::uint8_t> partKeys = keys.subspan(first, last - first);
    firstOut[part + 1] = firstOut[part] + static_cast<std::size_t>(
                                              std::count(partKeys.begin(), partKeys.end(), key));
  }
  if (firstOut[parts] == 0) return;
  const bool values = GrowValuesForCopy(source, firstOut[parts]);
  const std::size_t base = GrowForCopy(source, firstOut[parts]);
  CopyRowsInParts(source, base, parts, values, [&](std::size_t part, const auto& copy) {
    const auto [first, last] = PartRange(keys.size(), part, parts);
    std::size_t out = firstOut[part];
    for (std::size_t row = first; row < last; ++row)
      if (keys[row] == key) copy(out++, static_cast<std::int64_t>(row));
  });
}

bool TStringGrid::GrowValuesForCopy(const TStringGrid& source, std::size_t rows) {
  if (source.rowValues_.RowCount() == 0 && rowValues_.RowCount() == 0) return false;
  // Rows the values did not reach read 0, and are written so once the column grows past them.
  const std::int64_t reached = rowValues_.RowCount();
  rowValues_.GrowTo(rowCount_ + static_cast<std::int64_t>(rows), true);
  rowValues_.Zero(reached, rowCount_);
  return true;
}

std::size_t TStringGrid::GrowForCopy(const TStringGrid& source, std::size_t rows) {
  KeepStore(source.stores_);
  const std::size_t base = cells_.Count();
  const std::size_t cells = rows * static_cast<std::size_t>(colCount_);
  cells_.Resize(base + cells, TNewCells::kWrittenByCaller);
  rowCount_ += static_cast<std::int64_t>(rows);
  return base;
}

template <class TPartRows>
void TStringGrid::CopyRowsInParts(const TStringGrid& source, std::size_t base, std::size_t parts,
                                  bool values, const TPartRows& partRows) {
  // Copying cells is reading memory all over the source, so the parts run side by side. Wide
  // cells need wideCells_: they are noted (new cell, source cell) and packed afterwards. Every
  // new cell is written, as cells reused from an earlier cut are not cleared.
  const auto cols = static_cast<std::size_t>(colCount_);
  const int shared = std::min(colCount_, source.colCount_);
  const auto firstRow = static_cast<std::int64_t>(base / cols);
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> wideOnes(parts);
  const auto copyPart = [&](std::size_t part) {
    partRows(part, [&](std::size_t out, std::int64_t row) {
      // Rows apart, in pages GrowValuesForCopy made: safe beside the other parts.
      if (values)
        rowValues_.Set(firstRow + static_cast<std::int64_t>(out), source.rowValues_.At(row));
      const bool inSource = row >= 0 && row < source.rowCount_;
      const std::size_t from =
          inSource ? static_cast<std::size_t>(row) * static_cast<std::size_t>(source.colCount_) : 0;
      for (int col = 0; col < colCount_; ++col) {
        const std::size_t cell = base + out * cols + static_cast<std::size_t>(col);
        TCellRef& to = cells_[cell];
        to = inSource && col < shared ? source.cells_[from + static_cast<std::size_t>(col)] : 0;
        if (IsWideCell(to)) {
          wideOnes[part].emplace_back(cell, from + static_cast<std::size_t>(col));
          to = 0;
        }  // else in a store of source's set, kept by GrowForCopy
      }
    });
  };
  try {
    RunInParts(parts, copyPart);
    for (const auto& cells : wideOnes)
      for (const auto& [cell, from] : cells) {
        // source may be *this: the wide cell is read before the lists grow.
        const TPacked packed = source.wideCells_[WideCellIndex(source.cells_[from])];
        if (IsLongCell(packed)) {
          const TText text = source.longCells_[LongCellIndex(packed)];
          cells_[cell] = NewWide(Pack(text.View(), &text));
        } else {
          cells_[cell] = NewWide(packed);  // in a store of source's set
        }
      }
  } catch (...) {
    // Out of memory: back to the rows there were, none half copied.
    rowCount_ -= static_cast<std::int64_t>((cells_.Count() - base) / cols);
    cells_.Resize(base);
    rowValues_.CutTo(rowCount_);
    throw;
  }
  Changed(gcShape | gcCells);
}

unsigned TStringGrid::AcknowledgeChanges() noexcept {
  const unsigned what = pending_;
  pending_ = gcNone;
  return what;
}

TStringGrid::TPacked TStringGrid::PackLong(std::string_view bytes, const TStoreRef& store) {
  TPacked packed = 0;
  if (PackShortCell(bytes, packed)) return packed;
  longCells_.emplace_back(bytes, store);
  return PackLongCell(longCells_.size() - 1);
}

TCellRef TStringGrid::NewWide(TPacked packed) {
  if (packed == 0) return 0;
  if (wideCells_.size() >= kMaxWideCells) throw std::bad_alloc();
  wideCells_.push_back(packed);
  return WideCellRef(wideCells_.size() - 1);
}

void TStringGrid::SetWide(std::size_t cell, TPacked packed) {
  TCellRef& ref = cells_[cell];
  if (IsWideCell(ref))
    wideCells_[WideCellIndex(ref)] = packed;  // 0 reads as the empty cell
  else
    ref = NewWide(packed);
}

std::size_t TStringGrid::OwnBytes() const {
  return cells_.Count() * sizeof(TCellRef) + wideCells_.capacity() * sizeof(TPacked) +
         stores_->ArenaBytes();
}

TStringGrid::TPacked TStringGrid::Pack(std::string_view bytes, const TText* owner) {
  TPacked packed = 0;
  if (!PackShortCell(bytes, packed)) return PackLong(bytes, TStoreRef(owner->Store()));
  if (packed != 0) KeepStore(owner->Store());
  return packed;
}

void TStringGrid::GrowWritten(std::int64_t rows, const TTextStore* store) {
  KeepStore(store);
  if (rows <= rowCount_) return;
  cells_.Resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(colCount_),
                TNewCells::kWrittenByCaller);
  rowCount_ = rows;
  Changed(gcShape | gcCells);
}

void TStringGrid::TBulkWriter::ReserveRows(std::int64_t rows) {
  grid_.cells_.Reserve(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)) *
                       static_cast<std::size_t>(grid_.colCount_));
}

bool TStringGrid::TBulkWriter::GrowInPlace(std::int64_t rows, const TTextStore* store) {
  if (grid_.cells_.WouldMove(static_cast<std::size_t>(rows) *
                             static_cast<std::size_t>(grid_.colCount_)))
    return false;
  grid_.GrowWritten(rows, store);
  return true;
}

void TStringGrid::TBulkWriter::GrowMoving(std::int64_t rows, const TTextStore* store) {
  assert(writing_.load() == 0 && "the table of pages moved under a write");
  grid_.GrowWritten(rows, store);
}

void TStringGrid::TBulkWriter::Write(std::size_t first, std::span<const TCellRef> cells) {
  writing_.fetch_add(1, std::memory_order_relaxed);
  grid_.cells_.Write(first, cells);
  writing_.fetch_sub(1, std::memory_order_release);
}

void TStringGrid::KeepStore(const TTextStore* store) {
  if (store == nullptr || store == stores_) return;
  // Copying many cells from one source is the common case: merge a source once, and again
  // only when it has grown. A store that is no set becomes a member, which keeps it alive, so
  // its address names it while it is the last one; a set is merged by its members and may be
  // freed, so it is known by its serial.
  auto* set = dynamic_cast<const TStoreSet*>(store);
  const TKeptStore kept{store, set ? set->Serial() : 0, set ? set->Size() : 0};
  if (kept == lastStore_) return;
  stores_->Add(store);
  lastStore_ = kept;
}

void TStringGrid::GiveBackMemory() {
  cells_.GiveBack();
  rowValues_.CutTo(rowCount_);
  RebuildStores();
}

void TStringGrid::RebuildStores() {
  // Let go of what the dropped rows kept alive, when what remains is small enough to copy.
  constexpr std::size_t kCopyLimit = 4096;
  const std::size_t count = cells_.Count();
  if (count > kCopyLimit) return;
  std::vector<std::string> keep(count);
  for (std::size_t i = 0; i < count; ++i) keep[i] = std::string(Unpack(cells_[i]));
  stores_->Release();
  stores_ = new TStoreSet();
  stores_->AddRef();
  lastStore_ = {};
  wideCells_.clear();
  longCells_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const TText copy = TText::Copy(keep[i]);
    cells_[i] = NewWide(Pack(copy.View(), &copy));
  }
}

void TStringGrid::Changed(unsigned what) {
  generation_ = NextGeneration();
  const bool tell = pending_ == gcNone;
  pending_ |= what;
  if (tell && observer_) observer_->GridChanged(*this);
}

}  // namespace vemblow
