#pragma once
// A column of one 16-bit value per row that a grid keeps beside its cells, grown, cut and
// copied with its rows (StringGrid.h); the grid's owner gives the values their meaning (the
// visit table: each visit's status).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vemblow {

using TRowValue = std::uint16_t;

/// A value per row, 2 bytes each, in pages of kPageRows, so that the rows a bulk producer places
/// can be written on any thread while the placing thread grows the column: growing never moves
/// a page, and the table of pages moves only where GrowTo is allowed to move it. Rows beyond
/// RowCount read 0.
class TRowValues {
 public:
  static constexpr std::size_t kPageRows = std::size_t{1} << 16;

  std::int64_t RowCount() const noexcept { return rows_; }
  /// The value of `row`; 0 beyond RowCount.
  TRowValue At(std::int64_t row) const noexcept {
    if (row < 0 || row >= rows_) return 0;
    const auto r = static_cast<std::size_t>(row);
    return pages_[r / kPageRows][r % kPageRows];
  }

  /// No rows, and no memory kept.
  void Clear() noexcept;
  /// Room in the table of pages for `rows`, so that growing to them leaves it where it is.
  void Reserve(std::int64_t rows);
  /// Grows to `rows` (none when it has as many); the new rows read anything until written.
  /// Unless `mayMove`, returns false, changing nothing, where the table of pages would move;
  /// only while no Write runs may it move.
  bool GrowTo(std::int64_t rows, bool mayMove);
  /// Cuts to `rows` rows where it has more, giving back the pages no row is left in.
  void CutTo(std::int64_t rows) noexcept;
  /// Writes values from row `first` on, rows that GrowTo made. Safe on several threads at once
  /// for rows apart, and beside a GrowTo that does not move the table of pages.
  void Write(std::int64_t first, std::span<const TRowValue> values) noexcept;
  void Set(std::int64_t row, TRowValue value) noexcept { Write(row, {&value, 1}); }
  /// Writes 0 into rows [first, last), rows that GrowTo made.
  void Zero(std::int64_t first, std::int64_t last) noexcept;

 private:
  std::vector<std::unique_ptr<TRowValue[]>> pages_;
  std::int64_t rows_ = 0;
};

}  // namespace vemblow
