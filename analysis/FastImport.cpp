#include "FastImport.h"

#include "ImportFill.h"
#include "ParallelImport.h"

namespace vemblow {

void ImportVisits(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                  const TImportTuning& tuning, const TImportProgress& progress,
                  std::int64_t firstRow) {
  TProgressClock clock(progress, source.SizeHint());
  TParallelImport(analysis, source, grid, tuning, clock, firstRow).Run();
}

}  // namespace vemblow
