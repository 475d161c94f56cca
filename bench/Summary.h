#pragma once
// What the benchmarks read from the summary grid.

#include <cstdint>
#include <string>

#include "platform/base/StringGrid.h"

namespace vemblow {

/// The summary row (1 to 6) of the crawler with the most visits; the first of equals.
inline std::int64_t BusiestRow(const TStringGrid& summary) {
  std::int64_t best = 1;
  for (std::int64_t row = 2; row <= 6; ++row)
    if (std::stoll(summary.Cell(1, row).ToString()) > std::stoll(summary.Cell(1, best).ToString()))
      best = row;
  return best;
}

}  // namespace vemblow
