#pragma once
// The visit table as plain rows, and the statuses kept beside it, for comparing imports.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "platform/base/StringGrid.h"

namespace vemblow::support {

using TRow = std::array<std::string, 4>;
using TRows = std::vector<TRow>;

/// Every row of a four-column grid, the blank row of an empty table included.
TRows Rows(const TStringGrid& grid);
/// Every cell of a grid, row by row, after its column and row counts, for comparing whole grids.
std::vector<std::string> AllCells(const TStringGrid& grid);

/// What Statuses gives where no statuses are kept for the grid: never what an import leaves.
inline constexpr TStatus kNoStatusesKept = 9999;
/// The status that `analysis` keeps beside each row of `visits`, the blank row of an empty table
/// included; {kNoStatusesKept} where it keeps none for that grid.
std::vector<TStatus> Statuses(const TLogAnalysis& analysis, const TStringGrid& visits);

/// The rows an import left and the message of the input/output error it raised.
struct TOutcome {
  TRows rows;
  std::string error;
  friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

/// Runs `load` on a fresh analysis with `tuning` and a fresh visit table: the rows it left and
/// the message of the input/output error it raised, if any.
TOutcome Import(const std::function<void(const TLogAnalysis&, TStringGrid&)>& load,
                const TImportTuning& tuning = {});

/// The rows of a table that holds no visit.
inline const TRows kNoVisit = {TRow{}};

}  // namespace vemblow::support
