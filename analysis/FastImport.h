#pragma once
// The fast import: reads the source in large blocks, on several threads where it allows
// positional reads, and fills the visit table in file order.

#include "LogAnalysis.h"
#include "platform/base/Parallel.h"

namespace vemblow {

/// Appends the visit rows of `source` to `grid`, which has vcCount columns and holds `firstRow`
/// rows already, or one blank row (firstRow 0) that the first row found replaces, and their
/// statuses to `statuses`, which holds those of the rows already there (none for firstRow 0).
/// The rows and statuses equal those the line-by-line import gives. Expects
/// CrawlerNamesAreTheTokens(). Failures as TLogAnalysis::LoadLog states.
void ImportVisits(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                  TVisitStatuses& statuses, const TImportTuning& tuning,
                  const TImportProgress& progress, std::int64_t firstRow = 0);

}  // namespace vemblow
