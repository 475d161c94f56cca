#pragma once
// Reading the files of a set as its plan says (LogSetPlan.h): one after another, each straight
// behind the rows of those in front, or side by side, each but the first into a table of its
// own (the first straight into the visit table), their rows appended in order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "platform/base/ByteSource.h"
#include "platform/base/Decompress.h"

namespace vemblow {

/// The parts of one cooperating run each take the next file and read it; part 0, on the
/// calling thread, reads the first file, then others, then waits for the rest, and alone calls
/// the import's progress hook. A failed file stops the files behind it: those not started are
/// not read, and those running are ended by their progress hooks; the files in front of it go
/// on. Files read side by side are appended to the table as soon as they and every file in
/// front of them are read, while later ones are still being read.
///
/// Locks, in their order: appendMutex_, then mutex_ (mutex_ may be taken inside appendMutex_,
/// never the other way); neither is held around a call out but the appending itself.
/// - mutex_ guards each file's failure and the wait for files to finish (finishedCv_).
/// - appendMutex_ is held while files read to their end are appended: it guards appended_ and
///   appendFailure_, and orders the appends against the hook's failure, so that a file is
///   appended only while it is wanted.
/// A file's table, source and rows belong to the part that reads it until its read has
/// finished, then to the appending; the counters are atomics; the hook's failure is part 0's
/// alone. The wait is timed since the progress hook is due every period while it lasts.
/// The rows of a visit table: 0 for the one blank row it keeps when it holds none.
std::int64_t VisitRowCount(const TStringGrid& grid);

/// Appends the visit rows of `part`, with their statuses, behind the rows of `grid`; the first
/// row takes the place of the blank row of a table that holds none yet.
void AppendVisits(TStringGrid& grid, const TStringGrid& part);

class TLogSetImport {
 public:
  struct TFile {
    std::string shownName;
    std::unique_ptr<TByteSource> bytes;  // the opened file, until its read starts
    std::int64_t size = 0;               // for progress
    int threads = 1;                     // that scan it
    TDecompressTuning decoding;          // of a compressed file
    std::atomic<std::int64_t> done{0};   // bytes dealt with, for progress
    std::atomic<bool> started{false};    // its read has begun
    std::atomic<bool> finished{false};   // its read has ended
    std::unique_ptr<TStringGrid> rows;   // of a file after the first: its own table
    std::exception_ptr failure;          // with mutex_ while parts run
  };
  /// Reads one file's text on `threads` threads behind the first `firstRow` rows of a table (0:
  /// one cut to its blank row), with their statuses, calling the hook for progress.
  using TReadOne = std::function<void(TByteSource&, TStringGrid&, int threads,
                                      const TImportProgress&, std::int64_t firstRow)>;

  /// The rows go to `grid`; `concurrent` files are read at once, part 0 calling `progress`
  /// every `period`.
  TLogSetImport(std::vector<TFile>& files, TStringGrid& grid, std::size_t concurrent,
                const TImportProgress& progress, std::chrono::nanoseconds period, TReadOne readOne);

  /// Reads every file, appending the rows in order as the files are read to their end, then
  /// those left; rethrows the first failure in that order, an input/output error behind the
  /// file's name.
  void Run();

 private:
  void Serve(std::size_t part);
  bool Wanted(std::size_t i) const noexcept { return i < stopFrom_.load(); }
  void Read(std::size_t i, bool caller);
  /// Files read side by side: appends those read to their end, in order, behind the rows in
  /// the table, while later files are still being read, so that the copying overlaps their
  /// reading. Stops at a file not yet read, not wanted or failed: those are left to Run.
  void AppendFinished();
  /// Appends the rows of a file after the first, read into a table of its own, behind those in
  /// the table, and gives its own table back.
  void Append(TFile& file);
  /// Records a file's failure and stops the files from `stopFrom` on.
  void Fail(std::size_t i, std::exception_ptr failure, std::size_t stopFrom);
  /// Part 0, once no file is left for it: waits for the files that other parts read, calling
  /// the progress hook every period meanwhile. The run itself waits for every part, so a file
  /// whose part has not marked it started yet needs no wait here.
  void WaitForOthers();
  void Report();
  [[noreturn]] static void Rethrow(const TFile& file);

  std::vector<TFile>& files_;
  TStringGrid& grid_;
  const std::size_t concurrent_;
  const TImportProgress& progress_;
  const std::chrono::nanoseconds period_;
  const TReadOne readOne_;
  std::int64_t total_ = 0;
  std::atomic<std::size_t> next_{1};             // the next file to hand out; file 0 is part 0's
  std::atomic<std::size_t> stopFrom_{SIZE_MAX};  // files from here on are not wanted; only falls
  std::mutex mutex_;
  std::condition_variable finishedCv_;  // a file's read ended
  std::mutex appendMutex_;
  std::size_t appended_ = 0;          // files [0, appended_) are in grid_, with no failure
  std::exception_ptr appendFailure_;  // with appendMutex_ while parts run
  // Part 0 alone: the progress hook's exception, and the first file it left unread.
  std::exception_ptr hookFailure_;
  std::size_t hookFailedAt_ = SIZE_MAX;
};

}  // namespace vemblow
