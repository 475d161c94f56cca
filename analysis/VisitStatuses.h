#pragma once
// The status of each visit-table row, kept beside the table by the import that filled it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vemblow {

/// A visit's status code, 100 to 599, or kNoStatus (shown as "-").
using TStatus = std::uint16_t;
inline constexpr TStatus kNoStatus = 0;
inline constexpr TStatus kStatusLow = 100;
inline constexpr TStatus kStatusHigh = 599;

/// A status per row, 2 bytes each, in pages of kPageRows, so that the rows an import places can
/// be written on any thread while the placing thread grows the column: growing never moves a
/// page, and the table of pages moves only where GrowTo is allowed to move it.
class TVisitStatuses {
 public:
  static constexpr std::size_t kPageRows = std::size_t{1} << 16;

  std::int64_t RowCount() const noexcept { return rows_; }
  /// The status of `row`; kNoStatus beyond RowCount.
  TStatus At(std::int64_t row) const noexcept {
    if (row < 0 || row >= rows_) return kNoStatus;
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
  /// Writes statuses from row `first` on, rows that GrowTo made. Safe on several threads at once
  /// for rows apart, and beside a GrowTo that does not move the table of pages.
  void Write(std::int64_t first, std::span<const TStatus> statuses) noexcept;
  void Set(std::int64_t row, TStatus status) noexcept { Write(row, {&status, 1}); }
  /// Appends the first `rows` statuses of `other` behind the rows held (kNoStatus beyond its
  /// RowCount); moves the table of pages as it needs, so no Write may run beside it.
  void Append(const TVisitStatuses& other, std::int64_t rows);

 private:
  std::vector<std::unique_ptr<TStatus[]>> pages_;
  std::int64_t rows_ = 0;
};

}  // namespace vemblow
