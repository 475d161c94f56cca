#pragma once
// The string grid: a table of byte-text cells with the header and size settings a view draws.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "CellPages.h"
#include "PackedCell.h"
#include "RowValues.h"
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
/// Storage is compact: a cell is 4 bytes (TCellRef), kept in pages (TCellPages), that name a
/// counted text in a text page or, for any other text, one of the grid's wide cells of 8 bytes
/// (TPackedCell) that point into the store the text came from. The grid keeps references to
/// those stores, so a text copied in shares its bytes. Bulk producers that write counted texts
/// (TTextArena::PutCounted) through TBulkWriter pay 4 bytes a cell; a cell set one by one pays
/// 12.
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
  std::string_view CellView(int col, std::int64_t row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return {};
    return Unpack(cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) +
                         static_cast<std::size_t>(col)]);
  }
  /// Asks for the memory that CellView(col, row) reads, ahead of it: for a pass that reads the
  /// cells of many rows, so that waiting for one overlaps with the work on others. A hint only.
  void PrefetchCell(int col, std::int64_t row) const noexcept {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return;
    const TCellRef ref =
        cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) +
               static_cast<std::size_t>(col)];
    if (!IsWideCell(ref)) __builtin_prefetch(CountedPlace(ref));
  }

  /// The memory the grid's cells take, and the bytes of the arenas it keeps alive: the table's
  /// own size, for memory figures.
  std::size_t OwnBytes() const;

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
      visit(row, Unpack(cells_[index]));
  }

  /// Calls visit(row) for each row of [first, last) whose cell in column `col` holds exactly
  /// `text`, in order; safe on several threads at once. For a column whose cells share a few
  /// texts (the crawler's name): the answer for each cell met is kept, so that the text of a
  /// cell met before is not compared again.
  template <class TVisit>
  void VisitRowsWhere(int col, std::string_view text, std::int64_t first, std::int64_t last,
                      TVisit&& visit) const {
    if (col < 0 || col >= colCount_) return;
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, rowCount_);
    const auto cols = static_cast<std::size_t>(colCount_);
    // A cell names the same bytes as long as the grid is unchanged: cells met, by a hash of
    // their reference, and whether their text is `text`.
    struct TMet {
      TCellRef ref;
      bool equal;
    };
    std::array<TMet, 16> met;
    met.fill({0, text.empty()});  // the empty cell, 0
    std::size_t index = static_cast<std::size_t>(first) * cols + static_cast<std::size_t>(col);
    for (std::int64_t row = first; row < last; ++row, index += cols) {
      const TCellRef ref = cells_[index];
      TMet& cell = met[(ref * 0x9E3779B1u) >> 28];
      if (cell.ref != ref) cell = {ref, Unpack(ref) == text};
      if (cell.equal) visit(row);
    }
  }

  /// The grid's column of one value per row, which its owner gives a meaning: cut with the rows
  /// (SetRowCount, GiveBackMemory) and copied with the rows a copy takes (AppendRowsFrom,
  /// AppendRowsWhere); rows it does not reach read 0. A bulk producer grows and writes it beside
  /// the cells, by the rule TBulkWriter keeps for them.
  const TRowValues& RowValues() const noexcept { return rowValues_; }
  TRowValues& RowValues() noexcept { return rowValues_; }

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

  class TBulkWriter;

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

  TPacked Pack(std::string_view bytes, const TText* owner);
  /// Packs any bytes that `store` keeps alive, keeping a reference to it for long ones.
  TPacked PackLong(std::string_view bytes, const TStoreRef& store);
  /// A new wide cell holding `packed`; 0 for the empty cell. Throws std::bad_alloc.
  TCellRef NewWide(TPacked packed);
  /// Sets cell `cell` to `packed`, in the wide cell it has where it has one: a wide cell
  /// belongs to one cell.
  void SetWide(std::size_t cell, TPacked packed);
  std::string_view UnpackWide(TPacked packed) const {
    return IsLongCell(packed) ? longCells_[LongCellIndex(packed)].View() : ShortCellBytes(packed);
  }
  std::string_view Unpack(TCellRef ref) const {
    return IsWideCell(ref) ? UnpackWide(wideCells_[WideCellIndex(ref)]) : CountedBytes(ref);
  }
  /// Grows to `rows` rows (none when it has as many), keeping `store` alive; the new cells are
  /// the caller's to write.
  void GrowWritten(std::int64_t rows, const TTextStore* store);
  void KeepStore(const TTextStore* store);
  /// Grows the grid by `rows` rows that a copy from `source` is about to write in full; returns
  /// the first new cell.
  std::size_t GrowForCopy(const TStringGrid& source, std::size_t rows);
  /// Makes room in the row values for `rows` rows that a copy from `source` appends behind the
  /// rows there, where either grid has values; returns whether the copy writes them.
  bool GrowValuesForCopy(const TStringGrid& source, std::size_t rows);
  /// Copies rows of `source` into the rows grown from cell `base` on, in `parts` parts side by
  /// side: partRows(part, copy) calls copy(out, row) to put source row `row` into new row `out`,
  /// with its row value where `values` (GrowValuesForCopy).
  template <class TPartRows>
  void CopyRowsInParts(const TStringGrid& source, std::size_t base, std::size_t parts, bool values,
                       const TPartRows& partRows);
  void RebuildStores();
  void Changed(unsigned what);

  int colCount_;
  std::int64_t rowCount_;
  int fixedCols_;
  int fixedRows_;
  std::vector<int> colWidths_;
  int defaultRowHeight_ = kDefaultRowHeight;
  std::map<std::int64_t, int> rowHeights_;

  TCellPages cells_;                // ColCount x RowCount of them in use, row by row
  std::vector<TPacked> wideCells_;  // each one cell's; a cell with kWideCellBit holds the index
  std::vector<TText> longCells_;    // texts of 64 KiB and more; a wide cell holds the index
  TRowValues rowValues_;            // of at most RowCount rows

  class TStoreSet;
  TStoreSet* stores_ = nullptr;  // counted; the texts handed out by Cell hold it too
  /// The store merged last, to merge it again only when it has grown.
  struct TKeptStore {
    const TTextStore* store = nullptr;  // a member of stores_, or a set, known by:
    std::uint64_t setSerial = 0;
    std::size_t setMembers = 0;  // when it was merged
    bool operator==(const TKeptStore&) const = default;
  };
  TKeptStore lastStore_;

  TGridObserver* observer_ = nullptr;
  unsigned pending_ = gcNone;
  std::uint64_t generation_;
};

/// A bulk append built on several threads, as the import builds the visit table: one thread
/// grows the grid by rows whose cells it has packed, and any thread writes those cells. Its rule:
/// the table of pages never moves under a write. GrowInPlace never moves it, so it runs beside
/// writes; GrowMoving may, so it runs only while no Write runs, which debug builds assert.
class TStringGrid::TBulkWriter {
 public:
  explicit TBulkWriter(TStringGrid& grid) : grid_(grid) {}
  TBulkWriter(const TBulkWriter&) = delete;
  TBulkWriter& operator=(const TBulkWriter&) = delete;

  /// Makes room in the table of pages for `rows` rows, so that growing to them leaves it where
  /// it is.
  void ReserveRows(std::int64_t rows);
  /// A cell for bytes that `store` keeps alive and that are no counted text: a wide cell, which
  /// takes a place in the grid's list, so only the growing thread calls it.
  TCellRef Pack(std::string_view bytes, const TStoreRef& store) {
    return grid_.NewWide(grid_.PackLong(bytes, store));
  }
  /// Grows to `rows` rows (none when it has as many) and keeps `store` alive, where the table
  /// of pages stays where it is; false, changing nothing, where it would move. The new cells
  /// read anything until written: the caller writes them all before anything reads them.
  bool GrowInPlace(std::int64_t rows, const TTextStore* store);
  /// The same where the table of pages may move: only while no Write runs.
  void GrowMoving(std::int64_t rows, const TTextStore* store);
  /// Writes cells from cell `first` on (a row's cells are ColCount apart). Safe on several
  /// threads at once for cells apart, and beside GrowInPlace.
  void Write(std::size_t first, std::span<const TCellRef> cells);

 private:
  TStringGrid& grid_;
  std::atomic<int> writing_{0};  // Writes running
};

}  // namespace vemblow
