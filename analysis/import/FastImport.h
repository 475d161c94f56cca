#pragma once
// The import room (analysis/import/): a file or a set of files read into the visit table. The
// public entries are TLogAnalysis's LoadLog* (Import.cpp, LogSet.cpp for sets); the fast import
// below reads through the pipeline of ParallelImport.h (cutting into ranges, the read stage of
// ReadStage.h, the slot ring of SlotRing.h, the reach board of ReachBoard.h), whose lines are
// read by LineScan.h and scanned by BlockScan.h, a long line followed by LongLine.h; the
// line-by-line import in Import.cpp is the oracle every path is compared with. It uses the
// crawlers' field rules (analysis/crawlers/) and nothing of the window.
//
// The fast import: reads the source in large blocks, on several threads where it allows
// positional reads, and fills the visit table in file order.

#include "analysis/LogAnalysis.h"
#include "platform/base/Parallel.h"

namespace vemblow {

/// Appends the visit rows of `source` to `grid`, which has vcCount columns and holds `firstRow`
/// rows already, or one blank row (firstRow 0) that the first row found replaces, and their
/// statuses to `statuses`, which holds those of the rows already there (none for firstRow 0).
/// The rows and statuses equal those the line-by-line import gives. Expects
/// CrawlerNamesAreTheTokens(). Failures as TLogAnalysis::LoadLog states.
void ImportRowsInParallel(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                          TVisitStatuses& statuses, const TImportTuning& tuning,
                          const TImportProgress& progress, std::int64_t firstRow = 0);

}  // namespace vemblow
