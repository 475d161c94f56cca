#pragma once
// The import pipeline: the input cut into ranges that the pool's threads scan in any order,
// while the calling thread places their rows in file order and reports progress.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "BlockScan.h"
#include "ImportFill.h"
#include "ImportWait.h"
#include "LineInput.h"
#include "ReachBoard.h"
#include "ReadStage.h"
#include "SlotRing.h"
#include "platform/base/BlockBuffer.h"

namespace vemblow {

/// Cuts a file into ranges by offset: large, so that a thread that the host holds up for a
/// while holds up little of the work behind it; but sized, from the rows of the ranges placed
/// so far, to hold about twice the first range's size in packed rows (from half to four times
/// its size), so that those waiting outside the table stay few.
class TFileCuts {
 public:
  TFileCuts(std::int64_t size, std::int64_t firstRange, bool sized);
  std::int64_t Size() const noexcept { return size_; }
  /// The most ranges there can be: the file's in its smallest ranges.
  std::int64_t MostRanges() const noexcept;
  /// Sets the next range's bytes in `slot`; true for the last range. Ranges are cut in order:
  /// called with the slot ring's lock held.
  bool Cut(TRangeSlot& slot);
  /// Learns from a placed range's rows the size of the ranges still to cut.
  void Learn(const TRangeSlot& slot);

 private:
  const std::int64_t size_;
  const std::int64_t firstRange_;
  const bool sized_;                     // ranges sized by the rows they hold, else all firstRange_
  std::atomic<std::int64_t> rangeSize_;  // of the next range: set by Learn, read by Cut
  std::int64_t nextStart_ = 0;           // with the slot ring's lock held
};

/// Cuts the input into ranges, scans them on the pool and places their rows in the visit table
/// in file order. A source with positional reads (a file) is cut by offset (TFileCuts): a range
/// holds the lines that start in it, and a line too long to hold is followed piece by piece,
/// telling its reach on the board (TReachBoard). Any other source is read in order by one thread
/// at a time (TReadStage): each range is the next block of whole lines, and a line longer than a
/// block is followed as it is read where the source can be read again, else held whole. A
/// decoder's blocks are scanned where they lie, lent by the source until scanned. Only as
/// many threads take such blocks as keep up with the reading (TReadTurns); the others wait.
///
/// A range goes through its slot in the ring (TSlotRing): scanned (its rows packed, on any
/// thread), placed (in file order, on the calling thread: the table grows by its rows, which
/// then have their place), copied (on any thread, beside the scanning and placing of other
/// ranges). So at most a fixed number of ranges' rows wait outside the table, whatever their
/// count.
///
/// Concurrency, in one place:
/// - Locks, in the order they may be taken: the read stage's (held while one block is read),
///   then the slot ring's. The reach board's and the read turns' are taken alone. Each is taken
///   and released inside its class; none is held while the grid is grown or written. The grid's
///   own rule (its table of pages never moves under a copy) is kept by its TBulkWriter: Place
///   grows it in place beside copies, and lets it move only after CopyAllPlaced.
/// - Guards: the slot ring's lock guards the slots' states, the ring's counters and TFileCuts'
///   next start; a slot's other fields belong to the thread that moved it into its state (see
///   TSlotRing). The read stage's lock guards what it has read (its carry, its second reading).
///   The board's lock guards the reaches, the turns' lock the readers' count. rowsPlaced_ is the
///   calling thread's alone; bytesDone_, scanners_ and the ring's wanted range are atomics.
/// - A decoding source's own thread (TAheadWork) scans blocks as a scanning part does, with a
///   state of its own: while it still decodes it takes the read stage and a slot only where they
///   are free (the stage's holder may be waiting for its next block), and once the text is
///   decoded it waits for them. Its work is set before the parts start and taken back once they
///   have ended; TAheadWork's mutex, held while the work runs, comes before every lock above.
/// - Timed waits: the calling thread waits for the next range at most a progress period, so
///   that the progress hook is called while it waits; a thread waiting for a free slot or for a
///   long line's reach waits 1 ms at a time, since it helps with the pool's parts meanwhile (a
///   long line's pieces) and the pool does not signal when one is queued. Every other wait is
///   for a signal.
class TParallelImport {
 public:
  /// Fills `grid` and, beside each of its rows, `statuses`; the rows go behind the first
  /// `firstRow` rows of `grid`, whose statuses `statuses` holds (ImportRowsInParallel).
  TParallelImport(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                  TVisitStatuses& statuses, const TImportTuning& tuning, TProgressClock& clock,
                  std::int64_t firstRow = 0);

  void Run();

 private:
  /// One scanning thread's own scanner, buffer and arena.
  struct TWorkerState {
    TVisitRows rows;
    TBlockScanner scanner;
    TBlockBuffer buffer;
    std::size_t lastCells = 0;  // the last range's cells, for the next one's room
    TWorkerState(const TLogAnalysis& analysis, std::size_t blockSize)
        : scanner(analysis, rows), buffer(blockSize) {}
  };
  /// What a thread that looks for work may do besides copying.
  enum class TWork { kCopyOnly, kCopyOrScan };

  /// Places ranges in order, copying or scanning ranges itself while the next one is not
  /// ready; false when a 0x1A ended the input.
  bool PlaceWhileScanning(std::optional<TWorkerState>& state);
  /// Grows the table by the slot's rows and hands them to a copy; false when the input ends
  /// with them. Rethrows the range's failure.
  bool Place(TRangeSlot& slot);
  /// Copies one placed range into the table, if there is one.
  bool CopyOne();
  /// Copies until every placed range is in the table.
  void CopyAllPlaced();
  /// Sources read in order: waits while the scanning part `part` (from 1) is not needed; false
  /// once no block is left to read.
  bool WaitForTurn(std::size_t part);
  /// Copies a placed range, or takes the next range and scans it. False when there was none.
  bool DoSomeWork(std::optional<TWorkerState>& state, TWait wait, TWork work);
  bool ScanNextRange(std::optional<TWorkerState>& state, TWait wait);
  bool ScanNextBlock(std::optional<TWorkerState>& state, TWait wait);
  /// The work of a decoder ahead of the scanning (TAheadWork): scans the next block, where the
  /// read stage and a slot are free at once unless it may wait for them.
  bool ScanAhead(std::optional<TWorkerState>& state, bool mayWait) noexcept;
  /// The thread's state, made where it has none, empty and with room for a range's rows.
  TWorkerState& Prepare(std::optional<TWorkerState>& state);
  /// Hands the scanned rows to the range's slot.
  void Collect(std::int64_t range, TRangeSlot& slot, TWorkerState& state, const TScanEnd& end);
  void Fail(std::int64_t range, TRangeSlot& slot, std::exception_ptr failure);
  /// Positional sources: the lines that start in the range, read by offset.
  TScanEnd ScanByOffset(std::int64_t range, const TRangeSlot& slot, TWorkerState& state);
  std::int64_t FirstLineStart(std::int64_t range, std::int64_t start, std::int64_t end,
                              TBlockBuffer& buffer);
  /// Ends the scanning: no range is handed out any more.
  void Stop();

  const TLogAnalysis& analysis_;
  TByteSource& source_;
  TStringGrid::TBulkWriter writer_;  // the visit table's rows, grown here, written by copies
  TVisitStatuses& statuses_;         // grows with the table, and is written with its cells
  TProgressClock& clock_;
  const bool positional_;
  const std::size_t blockSize_;
  const std::size_t longLine_;
  const int threadCount_;
  TFileCuts cuts_;  // of a positional source
  const std::int64_t mostRanges_;
  TSlotRing ring_;
  std::atomic<std::int64_t> bytesDone_{0};  // for progress, each byte counted once
  std::optional<TReadStage> stage_;         // of a source read in order
  TReachBoard board_;                       // of a positional source's long lines
  std::int64_t rowsPlaced_;                 // by the calling thread only
  std::atomic<int> scanners_{0};            // scanning parts running
};

}  // namespace vemblow
