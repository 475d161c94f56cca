#pragma once
// The status of each visit-table row: the table's own column of row values (RowValues.h),
// written by the import beside the row's cells.

#include "platform/base/RowValues.h"

namespace vemblow {

/// A visit's status code, 100 to 599, or kNoStatus (shown as "-").
using TStatus = TRowValue;
inline constexpr TStatus kNoStatus = 0;
inline constexpr TStatus kStatusLow = 100;
inline constexpr TStatus kStatusHigh = 599;

/// The statuses of a visit table's rows, one per row.
using TVisitStatuses = TRowValues;

}  // namespace vemblow
