#include "FastImport.h"

#include "ImportFill.h"
#include "ParallelImport.h"

namespace vemblow {

void ImportRowsInParallel(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                          TVisitStatuses& statuses, const TImportTuning& tuning,
                          const TImportProgress& progress, std::int64_t firstRow) {
  TProgressClock clock(progress, source.SizeHint(), ProgressPeriod(tuning));
  TParallelImport(analysis, source, grid, statuses, tuning, clock, firstRow).Run();
}

}  // namespace vemblow
