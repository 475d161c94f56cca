#pragma once
// The visit table as plain rows, for comparing imports.

#include <array>
#include <string>
#include <vector>

#include "platform/base/StringGrid.h"

namespace vemblow::support {

using TRow = std::array<std::string, 4>;
using TRows = std::vector<TRow>;

/// Every row of a four-column grid, the blank row of an empty table included.
TRows Rows(const TStringGrid& grid);
/// Every cell of a grid, row by row, after its column and row counts, for comparing whole grids.
std::vector<std::string> AllCells(const TStringGrid& grid);

/// The rows of a table that holds no visit.
inline const TRows kNoVisit = {TRow{}};

}  // namespace vemblow::support
