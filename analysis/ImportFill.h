#pragma once
// What both ways of importing share: filling the visit table in file order and telling the
// progress hook.

#include <chrono>
#include <span>
#include <string_view>

#include "LogAnalysis.h"

namespace vemblow {

inline constexpr auto kProgressPeriod = std::chrono::milliseconds(50);

/// Fills the visit table from the scanners' rows, in the order given.
class TGridFiller {
 public:
  explicit TGridFiller(TStringGrid& grid) : grid_(grid) {}

  void Append(std::span<const std::string_view> cells, const TStoreRef& store) {
    if (cells.empty()) return;
    if (first_) {
      // The first row takes the place of the blank row.
      for (int col = 0; col < vcCount; ++col)
        grid_.SetCell(col, 0, TText(cells[static_cast<std::size_t>(col)], store));
      cells = cells.subspan(vcCount);
      first_ = false;
    }
    grid_.AppendRows(cells, store);
  }

 private:
  TStringGrid& grid_;
  bool first_ = true;
};

/// Calls the progress hook when a period has passed since the last call.
class TProgressClock {
 public:
  TProgressClock(const TImportProgress& hook, std::int64_t total) : hook_(hook), total_(total) {}
  void Tick(std::int64_t done) {
    if (!hook_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kProgressPeriod) return;
    last_ = now;
    hook_(done, total_);
  }

 private:
  const TImportProgress& hook_;
  std::int64_t total_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace vemblow
