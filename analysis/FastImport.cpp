#include "FastImport.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

#include "BlockBuffer.h"
#include "BlockScan.h"
#include "ImportFill.h"
#include "LineScan.h"
#include "ParallelImport.h"

namespace vemblow {

namespace {

/// The import over Read(), on the calling thread.
void ImportSequential(const TLogAnalysis& analysis, TByteSource& source, TGridFiller& filler,
                      std::size_t blockSize, TProgressClock& clock) {
  TVisitRows rows;
  TBlockScanner scanner(analysis, rows);
  TBlockBuffer buffer(blockSize);
  std::int64_t done = 0;
  const auto read = [&](char* to, std::size_t size) {
    const std::size_t got = source.Read(to, size);
    done += static_cast<std::int64_t>(got);
    return got;
  };
  const auto afterBlock = [&](std::size_t) {
    filler.Append(rows.cells, rows.store);
    rows.cells.clear();
    clock.Tick(source.Progress(done));
    return true;
  };
  const TScanEnd end =
      ScanLines(read, std::numeric_limits<std::int64_t>::max(), buffer, scanner, afterBlock);
  if (end.failure) std::rethrow_exception(end.failure);
}

}  // namespace

void ImportVisits(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                  const TImportTuning& tuning, const TImportProgress& progress) {
  TGridFiller filler(grid);
  TProgressClock clock(progress, source.SizeHint());
  if (source.CanReadAt() && source.SizeHint() >= 0) {
    TParallelImport(analysis, source, filler, tuning, clock).Run();
    return;
  }
  ImportSequential(analysis, source, filler, tuning.blockSize ? tuning.blockSize : kDefaultBlock,
                   clock);
}

}  // namespace vemblow
