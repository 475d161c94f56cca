#pragma once
// The import pipeline: the input cut into ranges that the pool's threads scan in any order,
// while the calling thread places their rows in file order and reports progress.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BlockScan.h"
#include "ImportFill.h"
#include "LineScan.h"
#include "platform/base/BlockBuffer.h"

namespace vemblow {

/// Cuts the input into ranges, scans them on the pool and places their rows in the visit table
/// in file order. A source with positional reads (a file) is cut by offset: a range holds the
/// lines that start in it, and a line too long to hold is followed piece by piece. Any other
/// source is read in order by one thread at a time (the read stage): each range is the next
/// block of whole lines, and a line longer than a block is followed as it is read where the
/// source can be read again, else held whole. Only as many threads take such blocks as keep up
/// with the reading; the others wait until more are needed.
///
/// A range goes through its slot: scanned (its rows packed, on any thread), placed (in file
/// order, on the calling thread: the table grows by its rows, which then have their place),
/// copied (on any thread, beside the scanning and placing of other ranges). So at most a
/// fixed number of ranges' rows wait outside the table, whatever their count.
class TParallelImport {
 public:
  TParallelImport(const TLogAnalysis& analysis, TByteSource& source, TStringGrid& grid,
                  const TImportTuning& tuning, TProgressClock& clock);

  void Run();

 private:
  struct TRange {
    enum TState { kFree, kScanning, kScanned, kPlaced, kCopying };
    TState state = kFree;  // changed with the mutex held
    std::vector<TStringGrid::TPackedCell> cells;
    std::vector<std::pair<std::size_t, std::string_view>> longCells;
    TStoreRef store;
    bool ended = false;          // a 0x1A ended the input
    std::exception_ptr failure;  // the rows in front of it are in cells
    std::size_t firstCell = 0;   // where placing put the rows
    // A positional source's bytes [start, end); the last range reads on to the input's end.
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool last = false;
  };

  /// One scanning thread's own scanner, buffer and arena.
  struct TWorkerState {
    TVisitRows rows;
    TBlockScanner scanner;
    TBlockBuffer buffer;
    std::size_t lastCells = 0;
    // Sources read in order: how long the last block took to read (the read lock held) and to
    // scan once read.
    std::chrono::steady_clock::duration readTime{};
    std::chrono::steady_clock::duration scanTime{};
    TWorkerState(const TLogAnalysis& analysis, std::size_t blockSize)
        : scanner(analysis, rows), buffer(blockSize) {}
  };

  /// Places ranges in order, copying or scanning ranges itself while the next one is not
  /// ready; false when a 0x1A ended the input.
  bool PlaceWhileScanning(std::optional<TWorkerState>& state);
  /// Grows the table by the range's rows and hands them to a copy; false when the input ends
  /// with them. Rethrows the range's failure.
  bool Place(TRange& range);
  /// Copies one placed range into the table, if there is one.
  bool CopyOne();
  /// Copies until every placed range is in the table.
  void CopyAllPlaced();
  /// Frees a range's slot, keeping its cell vector for a range to come.
  void Release(TRange& range);
  /// Sources read in order: waits while the scanning part `part` (from 1) is not needed to keep
  /// up with the reading; false once no block is left to read.
  bool WaitForTurn(std::size_t part);
  /// Sources read in order: learns from a block's read and scan times how many scanning parts
  /// keep up with the reading. Mutex held.
  void LearnReaders(const TWorkerState& state);
  /// Copies a placed range, or (when `scan`) takes the next range and scans it; waits for work
  /// when `wait`, else gives up at once. False when there was none.
  bool DoSomeWork(std::optional<TWorkerState>& state, bool wait, bool scan);
  void ScanRange(std::int64_t range, std::optional<TWorkerState>& state, TRange& out,
                 std::unique_lock<std::mutex>& readLock);
  /// Sources read in order: whether a second reading of the source can be had (with the read
  /// lock held), and the bytes at `offset` from it, which moves on only (behind it, it starts
  /// over).
  bool CanReadAgain();
  std::size_t ReadAgain(std::int64_t offset, char* to, std::size_t size);
  /// Positional sources: the lines that start in the range, read by offset.
  TScanEnd ScanByOffset(std::int64_t range, const TRange& part, TWorkerState& state);
  /// Other sources: the next block of whole lines, read with the read lock held, which is
  /// released as soon as the block is read.
  TScanEnd ScanNextBlock(std::int64_t range, TWorkerState& state,
                         std::unique_lock<std::mutex>& readLock);
  std::int64_t FirstLineStart(std::int64_t range, std::int64_t start, std::int64_t end,
                              TBlockBuffer& buffer);
  /// Publishes how far a long line is known to reach, so that ranges inside it need not read it.
  void TellReach(std::int64_t from, std::int64_t clear, TLineReach reach);
  /// The first line start in [start, end) that a long line's reach tells, end when the line
  /// covers the range, -1 when none tells; waits while a line is followed towards the range.
  std::int64_t StartFromReaches(std::int64_t range, std::int64_t start, std::int64_t end);
  bool Wanted(std::int64_t range) const noexcept {
    return range <= lastWanted_.load(std::memory_order_relaxed);
  }
  /// Ends the scanning: no range is handed out any more.
  void Stop();

  const TLogAnalysis& analysis_;
  TByteSource& source_;
  TStringGrid& grid_;
  TProgressClock& clock_;
  const bool positional_;
  std::size_t blockSize_;
  std::size_t longLine_;
  const bool sized_;        // ranges of a file sized by the rows they hold
  std::int64_t rangeSize_;  // of the next range; with the mutex held
  const std::int64_t firstRange_;
  std::int64_t size_;  // of a positional source
  int threadCount_;
  std::int64_t mostRanges_;
  std::int64_t ahead_;  // ranges handed out beyond the merged ones, bounding the rows held

  std::mutex mutex_;
  std::condition_variable readyCv_;  // a range is scanned
  std::condition_variable freeCv_;   // a slot is free, a copy is due, or the import stops
  std::vector<TRange> slots_;        // range r in slot r % ahead_
  // Cell vectors copied and emptied, for the next ranges: their memory is in already, and
  // freeing it would cost every thread a TLB flush.
  std::vector<std::vector<TStringGrid::TPackedCell>> spareCells_;
  std::int64_t ranges_;  // known up front for a positional source, else once the end is read
  std::int64_t nextRange_ = 0;
  std::int64_t nextStart_ = 0;  // of a positional source's next range
  std::int64_t placed_ = 0;     // ranges placed
  std::int64_t copiesDue_ = 0;
  bool stopping_ = false;
  std::int64_t rowsPlaced_ = 0;  // by the calling thread only
  // Ranges behind the first that ended the input or failed are not needed.
  std::atomic<std::int64_t> lastWanted_;
  std::atomic<std::int64_t> bytesDone_{0};  // for progress, each byte counted once
  std::atomic<int> scanners_{0};            // scanning parts running
  // Sources read in order: the scanning parts [1, readers_] take blocks, the others wait on
  // turnCv_; from the blocks' mean times to read and to scan (with the mutex held).
  std::condition_variable turnCv_;  // readers_ grew, the last block is read, or the import stops
  int readers_ = 2;
  double meanRead_ = 0;  // seconds, over the last blocks
  double meanScan_ = 0;

  // The read stage of a source without positional reads: held while a block is read, in
  // range order. `carry_` holds the bytes read behind the last block's last line feed.
  std::mutex readMutex_;
  std::string carry_;
  std::int64_t readBytes_ = 0;
  // With the read lock: the source read a second time for the fields of long lines, which
  // only moves on (null until needed, and where the source cannot be read again).
  std::unique_ptr<TByteSource> again_;
  bool noAgain_ = false;      // the source cannot be read again
  std::int64_t againAt_ = 0;  // bytes again_ has handed out

  struct TReach {
    std::int64_t from;
    std::int64_t clear;
    bool endsAt;  // a line feed at clear
  };
  std::mutex reachMutex_;
  std::condition_variable reachCv_;
  std::vector<TReach> reaches_;
};

}  // namespace vemblow
