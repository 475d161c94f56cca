#pragma once
// The string grid: a table of byte-text cells with the header and size settings a view draws.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "Text.h"

namespace vemblow {

class TStringGrid;

/// What changed in a grid since its observer last acknowledged.
enum TGridChange : unsigned {
  gcNone = 0,
  gcCells = 1,  ///< cell texts
  gcShape = 2,  ///< ColCount, RowCount, FixedCols, FixedRows
  gcSizes = 4,  ///< column widths, row heights
};

/// Told when a grid changes. A grid tells its observer once, on the first change after
/// `TStringGrid::AcknowledgeChanges`, so bulk updates cost one call, not one per cell.
class TGridObserver {
 public:
  virtual ~TGridObserver() = default;
  virtual void GridChanged(TStringGrid& grid) = 0;
};

/// A table of text cells addressed as (column, row), both from 0. Cells are empty until set.
/// `RowCount` and `ColCount` are never below 1; lowering either to or below the fixed count
/// lowers the fixed count to the new value minus 1. Cells beyond the counts read as empty and
/// are dropped when a count shrinks.
///
/// Storage is compact: a cell is 8 bytes that point into the stores its texts came from; the grid
/// keeps references to those stores, so a text copied in shares its bytes.
class TStringGrid {
 public:
  static constexpr int kDefaultColWidth = 64;
  static constexpr int kDefaultRowHeight = 24;

  /// The component library's defaults: 5 columns, 5 rows, one fixed column and one fixed row.
  TStringGrid() : TStringGrid(5, 5, 1, 1) {}
  TStringGrid(int colCount, std::int64_t rowCount, int fixedCols, int fixedRows);
  ~TStringGrid();
  TStringGrid(const TStringGrid&) = delete;
  TStringGrid& operator=(const TStringGrid&) = delete;

  int ColCount() const noexcept { return colCount_; }
  void SetColCount(int count);
  std::int64_t RowCount() const noexcept { return rowCount_; }
  void SetRowCount(std::int64_t count);
  int FixedCols() const noexcept { return fixedCols_; }
  /// Throws std::invalid_argument unless 0 <= count < ColCount.
  void SetFixedCols(int count);
  int FixedRows() const noexcept { return fixedRows_; }
  /// Throws std::invalid_argument unless 0 <= count < RowCount.
  void SetFixedRows(int count);

  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int RowHeight(std::int64_t row) const;
  void SetRowHeight(std::int64_t row, int height);
  int DefaultRowHeight() const noexcept { return defaultRowHeight_; }
  /// Sets every row's height, as the component library's DefaultRowHeight does.
  void SetDefaultRowHeight(int height);
  /// The rows whose height differs from DefaultRowHeight, and their heights: what a view sizes
  /// one by one.
  const std::map<std::int64_t, int>& OwnRowHeights() const noexcept { return rowHeights_; }

  TText Cell(int col, std::int64_t row) const;
  /// Throws std::out_of_range outside ColCount x RowCount.
  void SetCell(int col, std::int64_t row, const TText& text);

  /// `grid.Cells(c, r) = text;` and `TText t = grid.Cells(c, r);`
  class TCellAccess {
   public:
    TCellAccess(TStringGrid& grid, int col, std::int64_t row) : grid_(grid), col_(col), row_(row) {}
    TCellAccess& operator=(const TText& text) {
      grid_.SetCell(col_, row_, text);
      return *this;
    }
    TCellAccess& operator=(const TCellAccess& other) { return *this = TText(other); }
    operator TText() const { return grid_.Cell(col_, row_); }
    std::string_view View() const { return grid_.CellView(col_, row_); }

   private:
    TStringGrid& grid_;
    int col_;
    std::int64_t row_;
  };
  TCellAccess Cells(int col, std::int64_t row) { return {*this, col, row}; }
  TText Cells(int col, std::int64_t row) const { return Cell(col, row); }
  /// The bytes of a cell without taking a reference; valid until the grid next changes.
  std::string_view CellView(int col, std::int64_t row) const;

  /// Calls visit(row, bytes) with column `col` of every row, in order; the bytes stay valid
  /// until the grid next changes. CellView over a whole column, for millions of rows.
  template <class TVisit>
  void VisitColumn(int col, TVisit&& visit) const {
    VisitColumn(col, 0, rowCount_, visit);
  }
  /// The same for rows [first, last) only; safe on several threads at once.
  template <class TVisit>
  void VisitColumn(int col, std::int64_t first, std::int64_t last, TVisit&& visit) const {
    if (col < 0 || col >= colCount_) return;
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, rowCount_);
    const auto cols = static_cast<std::size_t>(colCount_);
    std::size_t index = static_cast<std::size_t>(first) * cols + static_cast<std::size_t>(col);
    for (std::int64_t row = first; row < last; ++row, index += cols)
      visit(row, Unpack(pages_[index / kPageCells][index % kPageCells]));
  }

  /// A reference that keeps the bytes of every cell the grid holds now alive, so that views of
  /// them (CellView, VisitColumn) stay valid after the grid changes or goes.
  TStoreRef KeepCells() const;

  /// Appends rows whose cells point into `store`, which the grid keeps alive; `cells` holds
  /// ColCount views per row. For bulk producers; the same as growing RowCount and setting cells.
  void AppendRows(std::span<const std::string_view> cells, const TStoreRef& store);
  void AppendRows(const std::vector<std::string_view>& cells, const TStoreRef& store) {
    AppendRows(std::span<const std::string_view>(cells), store);
  }
  /// Appends copies of `rows` of `source`, sharing their bytes: the same as growing RowCount by
  /// rows.size() and copying each row's first ColCount cells (empty beyond source's columns).
  void AppendRowsFrom(const TStringGrid& source, std::span<const std::int64_t> rows);
  void AppendRowsFrom(const TStringGrid& source, const std::vector<std::int64_t>& rows) {
    AppendRowsFrom(source, std::span<const std::int64_t>(rows));
  }
  /// Appends copies of the rows r of `source` whose keys[r] equals `key`, in order: the same as
  /// AppendRowsFrom with those rows, without a list of them. `keys` holds a key per row of
  /// `source` from row 0; rows beyond either are not taken.
  void AppendRowsWhere(const TStringGrid& source, std::span<const std::uint8_t> keys,
                       std::uint8_t key);

  /// A cell packed for a bulk append built on several threads: see GrowRowsTo and WriteCells.
  using TPackedCell = std::uint64_t;
  /// Packs bytes that a store keeps alive; false for bytes that only PackLong can pack (64 KiB
  /// and more, or above a 48-bit address). Safe on any thread.
  static bool PackShort(std::string_view bytes, TPackedCell& packed) noexcept;
  /// Packs any bytes that `store` keeps alive, keeping a reference to it for long ones.
  TPackedCell PackLong(std::string_view bytes, const TStoreRef& store);
  /// Makes room in the table of pages for `rows` rows, so that growing to them leaves it where
  /// it is.
  void ReserveRows(std::int64_t rows);
  /// Grows to `rows` rows (none when it has as many) and keeps `store` alive. The new cells
  /// read anything until written: the caller writes them all with WriteCells before anything
  /// reads them. Unless `mayMove`, returns false, and changes nothing, where the table of pages
  /// would have to move; only while no WriteCells runs may it move.
  bool GrowRowsTo(std::int64_t rows, const TTextStore* store, bool mayMove);
  /// Writes cells from cell `first` on (a row's cells are ColCount apart). Safe on several
  /// threads at once for cells apart, and beside a GrowRowsTo that does not move the table of
  /// pages.
  void WriteCells(std::size_t first, std::span<const TPackedCell> cells);

  /// Gives back the memory that a cut keeps for growing again (the cells beyond RowCount and,
  /// for a small grid, the stores that only cut cells used).
  void GiveBackMemory();

  void SetObserver(TGridObserver* observer) noexcept { observer_ = observer; }
  /// The changes since the last acknowledgement; the next change tells the observer again.
  unsigned AcknowledgeChanges() noexcept;
  /// A value that no grid of the process has had before, taken anew on every change: while it
  /// reads the same, the grid is unchanged.
  std::uint64_t Generation() const noexcept { return generation_; }

 private:
  using TPacked = TPackedCell;
  static constexpr std::size_t kPageCells = std::size_t{1} << 14;

  TPacked& Slot(std::size_t index);
  TPacked SlotAt(std::size_t index) const;
  TPacked Pack(std::string_view bytes, const TText* owner);
  // A packed cell: the address above kSizeBits, the size below; a size of kLongMark marks an
  // index into longCells_. User-space addresses of the systems we build for fit in 48 bits;
  // one that does not goes to longCells_, so an unpacked address is always one packed.
  static constexpr std::uint64_t kSizeBits = 16;
  static constexpr std::uint64_t kLongMark = (std::uint64_t{1} << kSizeBits) - 1;
  static constexpr std::uint64_t kMaxPointer = std::uint64_t{1} << (64 - kSizeBits);
  std::string_view Unpack(TPacked packed) const {
    if (packed == 0) return {};
    const std::size_t size = packed & kLongMark;
    if (size == kLongMark) return longCells_[packed >> kSizeBits].View();
    return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(packed >> kSizeBits)), size};
  }
  void KeepStore(const TTextStore* store);
  /// Grows the grid by `rows` rows that a copy from `source` is about to write in full; returns
  /// the first new cell.
  std::size_t GrowForCopy(const TStringGrid& source, std::size_t rows);
  /// Copies rows of `source` into the rows grown from cell `base` on, in `parts` parts side by
  /// side: partRows(part, copy) calls copy(out, row) to put source row `row` into new row `out`.
  template <class TPartRows>
  void CopyRowsInParts(const TStringGrid& source, std::size_t base, std::size_t parts,
                       const TPartRows& partRows);
  /// Sets the cells in use; new cells read empty unless `written` promises that the caller
  /// writes every one of them.
  void Resize(std::size_t cells, bool written = false);
  void ClearCells(std::size_t first, std::size_t last);
  void RebuildStores();
  void Changed(unsigned what);

  int colCount_;
  std::int64_t rowCount_;
  int fixedCols_;
  int fixedRows_;
  std::vector<int> colWidths_;
  int defaultRowHeight_ = kDefaultRowHeight;
  std::map<std::int64_t, int> rowHeights_;

  // Pages of kPageCells cells. The first kSmallPages are allocated one by one; the rest come
  // from slabs of kSlabPages pages that ask for huge pages, so that millions of rows cost few
  // page faults. Cells from usedEnd_ on are all zero; those in [cellCount_, usedEnd_) were in
  // use before a cut and are cleared when used again.
  static constexpr std::size_t kSmallPages = 16;
  static constexpr std::size_t kSlabPages = 16;
  static constexpr std::size_t kKeptPages = 2048;  // 256 MiB of cells kept over a cut
  TPacked* NewPage(std::size_t index);
  void DropPages(std::size_t keep);
  std::vector<TPacked*> pages_;
  struct TFreePage {
    void operator()(TPacked* page) const noexcept;
  };
  std::vector<std::unique_ptr<TPacked[], TFreePage>> smallPages_;
  std::vector<void*> slabs_;  // from MapLargePages
  std::size_t cellCount_ = 0;
  std::size_t usedEnd_ = 0;
  std::vector<TText> longCells_;  // cells of 64 KiB and more; a packed cell holds the index

  class TStoreSet;
  TStoreSet* stores_ = nullptr;  // counted; the texts handed out by Cell hold it too
  const TTextStore* lastStore_ = nullptr;
  std::size_t lastStoreMembers_ = 0;

  TGridObserver* observer_ = nullptr;
  unsigned pending_ = gcNone;
  std::uint64_t generation_;
};

}  // namespace vemblow
