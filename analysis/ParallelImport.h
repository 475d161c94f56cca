#pragma once
// The import over positional reads, on several threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "BlockBuffer.h"
#include "BlockScan.h"
#include "ImportFill.h"
#include "LineScan.h"

namespace vemblow {

/// The import over ReadAt(): the file is cut into ranges that threads scan in any order, while
/// the calling thread appends their rows in file order and reports progress. A range holds the
/// lines that start in it.
class TParallelImport {
 public:
  TParallelImport(const TLogAnalysis& analysis, TByteSource& source, TGridFiller& filler,
                  const TImportTuning& tuning, TProgressClock& clock);
  ~TParallelImport() { StopWorkers(); }

  void Run();

 private:
  struct TRangeRows {
    std::vector<std::string_view> cells;
    TStoreRef store;
    bool ended = false;
    std::exception_ptr failure;  // the rows in front of it are in cells
    bool ready = false;
  };

  /// One scanning thread's own scanner, buffer and arena.
  struct TWorkerState {
    TVisitRows rows;
    TBlockScanner scanner;
    TBlockBuffer buffer;
    std::size_t lastCells = 0;
    TWorkerState(const TLogAnalysis& analysis, std::size_t blockSize)
        : scanner(analysis, rows), buffer(blockSize) {}
  };

  /// Scan and merge range after range on the calling thread, or merge what the threads scan;
  /// false when a 0x1A ended the input.
  bool ScanInline();
  bool MergeWhileScanning();
  void Work();
  void ScanRange(std::int64_t range, std::optional<TWorkerState>& state, TRangeRows& out);
  std::int64_t FirstLineStart(std::int64_t range, TBlockBuffer& buffer);
  std::size_t ReadAt(std::int64_t offset, char* to, std::size_t size);
  /// Publishes how far a long line is known, so that ranges inside it need not read it.
  void Follow(std::int64_t from, std::int64_t clear, TFollowState state);
  /// The first line start in [start, end) that a followed long line tells, end when the line
  /// covers the range, -1 when none tells; waits while a line is followed towards the range.
  std::int64_t StartFromFollowed(std::int64_t range, std::int64_t start, std::int64_t end);
  /// Appends the next range's rows and keeps their emptied vector for a range to come; false
  /// when the input ends with them.
  bool Merge(TRangeRows& rows);
  bool Wanted(std::int64_t range) const noexcept {
    return range <= lastWanted_.load(std::memory_order_relaxed);
  }
  void StopWorkers();

  const TLogAnalysis& analysis_;
  TByteSource& source_;
  TGridFiller& filler_;
  TProgressClock& clock_;
  std::size_t blockSize_;
  std::size_t longLine_;
  std::int64_t rangeSize_;
  std::int64_t size_;
  std::int64_t ranges_;
  int threadCount_;
  std::int64_t ahead_;  // ranges handed out beyond the merged ones, bounding the rows held

  std::mutex mutex_;
  std::condition_variable readyCv_;  // a range's rows are ready
  std::condition_variable freeCv_;   // a range may be handed out, or the import stops
  std::vector<TRangeRows> slots_;    // range r in slot r % ahead_
  // Cell vectors merged and emptied, for the next ranges: their memory is in already, and
  // freeing it on the merging thread would cost every thread a TLB flush.
  std::vector<std::vector<std::string_view>> spareCells_;
  std::int64_t nextRange_ = 0;
  std::int64_t merged_ = 0;
  bool stopping_ = false;
  // Ranges behind the first that ended the input or failed are not needed.
  std::atomic<std::int64_t> lastWanted_;
  std::atomic<std::int64_t> bytesDone_{0};  // of the lines scanned, so each byte counts once
  std::vector<std::thread> threads_;

  struct TFollowed {
    std::int64_t from;
    std::int64_t clear;
    bool endsAt;  // a line feed at clear
  };
  std::mutex followMutex_;
  std::condition_variable followCv_;
  std::vector<TFollowed> followed_;
};

}  // namespace vemblow
