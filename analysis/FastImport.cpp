#include "FastImport.h"

#include "ImportFill.h"
#include "ParallelImport.h"

namespace vemblow {

void ImportVisits(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                  TVisitStatuses& statuses, const TImportTuning& tuning,
                  const TImportProgress& progress) {
  TProgressClock clock(progress, source.SizeHint());
  TParallelImport(analysis, source, grid, statuses, tuning, clock).Run();
}

}  // namespace vemblow
