#pragma once
// The read stage of a source read in order: one thread at a time reads the next block of whole
// lines, in range order, while the blocks before it are scanned.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "BlockScan.h"
#include "ImportWait.h"
#include "LineInput.h"
#include "platform/base/BlockBuffer.h"
#include "platform/base/ByteSource.h"

namespace vemblow {

/// A second reading of a source, for the fields of long lines: it only moves on, and starts over
/// when asked for bytes behind it. Not thread-safe: used by the read stage's holder only.
class TSecondReading {
 public:
  explicit TSecondReading(TByteSource& source) : source_(source) {}
  /// Whether the source can be read again; asked once a long line needs it.
  bool CanRead();
  /// Reads the bytes at `offset` of the source.
  std::size_t ReadAt(std::int64_t offset, char* to, std::size_t size);

 private:
  TByteSource& source_;
  std::unique_ptr<TByteSource> again_;  // null until needed, and where it cannot be had
  bool none_ = false;                   // the source cannot be read again
  std::int64_t at_ = 0;                 // bytes again_ has handed out
};

/// How many scanning parts take blocks: as many as keep up with the reading, learnt from the
/// blocks' times; the others wait. Thread-safe: its one mutex is taken and released inside each
/// call and never held while another lock is taken.
class TReadTurns {
 public:
  explicit TReadTurns(int threads) : threads_(threads) {}
  /// Waits while the scanning part `part` (from 1) is not needed; false once no block is left
  /// (or the import stops).
  bool Wait(std::size_t part);
  /// Learns from a block's times to read (the stage held) and to scan.
  void Learn(std::chrono::steady_clock::duration read, std::chrono::steady_clock::duration scan);
  /// No block is left, or the import stops: every part waiting goes.
  void Close();

 private:
  const int threads_;
  std::mutex mutex_;
  std::condition_variable changed_;  // readers_ grew, or Close
  // With mutex_: the parts [1, readers_] take blocks; the blocks' mean times in seconds.
  int readers_ = 2;
  double meanRead_ = 0;
  double meanScan_ = 0;
  bool closed_ = false;
};

/// The read stage. Its mutex is held while one block is read, in range order, and is taken and
/// released inside Read; it is taken before the slot ring's (the range a block is for is taken
/// with it held), never after.
class TReadStage {
 public:
  /// What a block is read into: a worker's buffer, and the scanner that takes the rows of long
  /// lines followed while the block is read. Null where the range failed before its read.
  struct TReadTo {
    TBlockBuffer* buffer = nullptr;
    TBlockScanner* scanner = nullptr;
  };
  /// Asked, with the stage held, for the range the next block is for; nullopt when none is.
  using TTake = std::function<std::optional<TReadTo>()>;

  /// One block read: whole lines at the buffer's front, and where the source lent its own
  /// memory, more whole lines there.
  struct TLineBlock {
    std::size_t whole = 0;      // bytes of whole lines to scan
    std::string_view lent;      // whole lines behind them, in the source's memory
    void* lentToken = nullptr;  // for the source's GiveBack, once they are scanned
    TScanEnd end;               // a 0x1A in a followed line, or a failure behind the whole lines
    bool last = false;          // no block comes after this one
    std::chrono::steady_clock::duration readTime{};
  };

  /// `blockOfLines`: the least bytes of a block, read on to a line end; `bytesDone` is told the
  /// bytes read (or the source's consumed bytes) for progress.
  TReadStage(TByteSource& source, std::size_t readSize, std::size_t blockOfLines,
             std::size_t longLine, int threads, std::atomic<std::int64_t>& bytesDone);

  /// Takes the stage (waiting for it with kWait, else only where it is free), asks `take` for
  /// the range, reads that range's block and gives the stage back. nullopt where the stage was
  /// busy, every block is read, or take gave none.
  std::optional<TLineBlock> Read(TWait wait, const TTake& take);

  TReadTurns& Turns() noexcept { return turns_; }

 private:
  TLineBlock ReadBlock(const TReadTo& to);
  /// The next block as the source holds it in memory of its own, where it ends in a line feed
  /// and the line across its front (behind the carry) fits the buffer; that line goes to the
  /// buffer, and the lines behind it stay where they are.
  std::optional<TLineBlock> LendBlock(const TReadTo& to);
  /// Counts bytes taken from the source, and tells the progress what the source has consumed.
  void CountRead(std::size_t bytes);

  TByteSource& source_;
  const std::size_t blockOfLines_;
  std::atomic<std::int64_t>& bytesDone_;
  TReadTurns turns_;
  std::mutex mutex_;  // held while a block is read; guards everything below
  TLineInput input_;  // reads on from the source, its long lines' fields from `again_`
  TSecondReading again_;
  std::string carry_;           // the bytes behind the last block's last line feed
  std::int64_t readBytes_ = 0;  // bytes read from the source
  bool allRead_ = false;        // the last block is read
};

}  // namespace vemblow
