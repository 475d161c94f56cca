// Several logs read as one: opened first, put in order by their first lines' times, then read
// side by side, each by the rules of a single file, their rows placed in that order.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "ImportFill.h"
#include "StatusScope.h"
#include "analysis/LogAnalysis.h"
#include "analysis/report/TimeBuckets.h"
#include "platform/base/ByteSource.h"
#include "platform/base/Decompress.h"
#include "platform/base/FileSource.h"
#include "platform/base/InOutError.h"
#include "platform/base/LineReader.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

// A first line's time sits near its start; a first line is read this far at most.
constexpr std::size_t kFirstLineBound = std::size_t{1} << 20;
constexpr std::size_t kFirstLineBlock = std::size_t{64} << 10;
// A compressed file that one thread both decodes and scans goes in blocks that the CPU's own
// cache holds until they are scanned.
constexpr std::size_t kScannedDecodeBlock = std::size_t{256} << 10;

/// The first `bound` bytes of a source.
class TFirstBytes final : public TByteSource {
 public:
  TFirstBytes(TByteSource& source, std::size_t bound) : source_(source), left_(bound) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (left_ == 0) return 0;
    const std::size_t got = source_.Read(buffer, std::min(size, left_));
    left_ -= got;
    return got;
  }

 private:
  TByteSource& source_;
  std::size_t left_;
};

/// The rows of a visit table: 0 for the one blank row it keeps when it holds none.
std::int64_t VisitRows(const TStringGrid& grid) {
  return grid.RowCount() == 1 && grid.CellView(vcCrawler, 0).empty() ? 0 : grid.RowCount();
}

/// Appends the visit rows of `part` behind the rows of `grid`, and their statuses
/// `partStatuses` behind the rows' statuses `statuses`; the first row takes the place of the
/// blank row of a table that holds none yet.
void AppendVisits(TStringGrid& grid, TVisitStatuses& statuses, const TStringGrid& part,
                  const TVisitStatuses& partStatuses) {
  const std::int64_t partRows = VisitRows(part);
  if (partRows == 0) return;
  statuses.Append(partStatuses, partRows);
  std::vector<std::uint8_t> skip(static_cast<std::size_t>(partRows), 0);
  if (VisitRows(grid) == 0) {
    for (int col = 0; col < grid.ColCount(); ++col) grid.Cells(col, 0) = part.Cell(col, 0);
    skip[0] = 1;
  }
  grid.AppendRowsWhere(part, skip, 0);
}

/// Whether a file begins as a gzip or zstd stream does (CompressionOf); a failed read says no,
/// and its own read reports it.
bool IsCompressed(TByteSource& file) {
  char head[kCompressionMagic] = {};
  std::size_t got = 0;
  try {
    for (std::size_t n = 1; got < sizeof head && n > 0; got += n)
      n = file.ReadAt(static_cast<std::int64_t>(got), head + got, sizeof head - got);
  } catch (const EInOutError&) {
    return false;
  }
  const std::string_view bytes(head, got);
  return CompressionOf(bytes) != TCompression::kNone;
}

/// Thrown by the progress hook of a file's import that is no longer wanted.
struct TNotWanted {};

}  // namespace

std::string ShownFileName(const std::string& path) {
#ifdef _WIN32
  constexpr const char* kSlashes = "/\\";
#else
  constexpr const char* kSlashes = "/";
#endif
  // A folder's name may end in slashes: its last part is the one in front of them.
  const std::size_t end = path.find_last_not_of(kSlashes);
  if (end == std::string::npos) return path;  // the root, or no name at all
  const std::size_t slash = path.find_last_of(kSlashes, end);
  const std::size_t first = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(first, end + 1 - first);
}

void ReadFirstLineTime(TByteSource& text, TLogSetFile& file) {
  file.hasTime = false;
  file.firstTime = 0;
  file.firstTimeText.clear();
  TFirstBytes head(text, kFirstLineBound);
  TLineReader reader(head, kFirstLineBlock);
  std::string_view line;
  try {
    if (!reader.ReadLine(line)) return;
  } catch (const EInOutError&) {
    return;
  }
  std::array<std::string_view, 3> fields;
  TLogAnalysis::CutFields(line, fields, AnsiCodePage());
  const std::string_view cell = fields[0];
  TLogTime time;
  if (!ReadLogTime(cell, time)) return;
  // dd/Mon/yyyy:HH:MM:SS +hhmm, the digits checked by ReadLogTime.
  const auto digits = [&](std::size_t at) { return (cell[at] - '0') * 10 + (cell[at + 1] - '0'); };
  file.hasTime = true;
  file.firstTime = time.hour * 3600 + digits(15) * 60 + digits(18) - std::int64_t{time.zone} * 60;
  file.firstTimeText = std::string(cell);
}

namespace {

/// Whether `a` is read before `b` in a set.
bool ReadBefore(const TLogSetFile& a, const TLogSetFile& b) {
  if (a.hasTime != b.hasTime) return a.hasTime;
  if (a.hasTime && a.firstTime != b.firstTime) return a.firstTime < b.firstTime;
  return a.name < b.name;  // char_traits<char> compares as unsigned bytes
}

}  // namespace

void OrderLogSet(std::vector<TLogSetFile>& files) {
  std::stable_sort(files.begin(), files.end(), ReadBefore);
}

namespace {

/// Reads the files of a set one after another, each straight behind the rows of those in front,
/// or side by side, each but the first into a table of its own (the first straight into the
/// visit table), appending their rows in order once all are read.
///
/// The parts of one cooperating run each take the next file and read it; part 0, on the calling
/// thread, reads the first file, then others, then waits for the rest, and alone calls the
/// import's progress hook. A failed file stops the files behind it: those not started are not
/// read, and those running are ended by their progress hooks; the files in front of it go on.
///
/// Concurrency: mutex_ is taken alone and never around a call out; it guards each file's
/// failure and the wait for files to finish (finishedCv_). appendMutex_ is held while files
/// read to their end are appended to the table (mutex_ may be taken inside it, never the other
/// way): it guards appended_, and orders the appends against the hook's failure, so that a file
/// is appended only while it is wanted. A file's table, source and rows belong to the part that
/// reads it until its read has finished, then to the appending; the counters are atomics; the
/// hook's failure is part 0's alone. The wait is timed since the progress hook is due every
/// period while it lasts.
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
    TVisitStatuses statuses;             // and the statuses of its rows
    std::exception_ptr failure;          // with mutex_ while parts run
  };
  /// Reads one file's text on `threads` threads behind the first `firstRow` rows of a table (0:
  /// one cut to its blank row), their statuses behind those of the rows there, calling the hook
  /// for progress.
  using TReadOne = std::function<void(TByteSource&, TStringGrid&, TVisitStatuses&, int threads,
                                      const TImportProgress&, std::int64_t firstRow)>;

  /// The rows go to `grid`, their statuses to `statuses`.
  TLogSetImport(std::vector<TFile>& files, TStringGrid& grid, TVisitStatuses& statuses,
                std::size_t concurrent, const TImportProgress& progress, TReadOne readOne)
      : files_(files),
        grid_(grid),
        statuses_(statuses),
        concurrent_(std::clamp<std::size_t>(concurrent, 1, files.size())),
        progress_(progress),
        readOne_(std::move(readOne)) {
    for (const TFile& file : files_) total_ += std::max<std::int64_t>(file.size, 0);
  }

  /// Reads every file, appending the rows in order as the files are read to their end, then
  /// those left; rethrows the first failure in that order, an input/output error behind the
  /// file's name.
  void Run() {
    RunInParts(
        concurrent_, [&](std::size_t part) { Serve(part); }, TPartKind::kCooperating);
    if (appendFailure_) std::rethrow_exception(appendFailure_);
    // From here on the files appended have no table of their own left and no failure.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (i == hookFailedAt_) std::rethrow_exception(hookFailure_);
      TFile& file = files_[i];
      if (i > 0 && file.rows) Append(file);
      if (file.failure) Rethrow(file);
    }
    if (hookFailure_) std::rethrow_exception(hookFailure_);  // once every file was read
  }

 private:
  void Serve(std::size_t part) {
    const bool caller = part == 0;
    if (caller) Read(0, caller);
    for (;;) {
      const std::size_t i = next_.fetch_add(1);
      if (i >= files_.size() || !Wanted(i)) break;
      Read(i, caller);
    }
    if (caller) WaitForOthers();
  }

  bool Wanted(std::size_t i) const noexcept { return i < stopFrom_.load(); }

  void Read(std::size_t i, bool caller) {
    TFile& file = files_[i];
    file.started.store(true);
    try {
      const std::unique_ptr<TByteSource> text =
          OpenDecompressed(std::move(file.bytes), file.decoding);
      // Read one after another, each file goes straight behind the rows of those in front;
      // read side by side, each but the first into a table of its own.
      TStringGrid* grid = &grid_;
      TVisitStatuses* statuses = &statuses_;
      std::int64_t firstRow = 0;
      if (concurrent_ == 1)
        firstRow = VisitRows(grid_);
      else if (i > 0) {
        file.rows = std::make_unique<TStringGrid>(grid_.ColCount(), 1, 0, 0);
        grid = file.rows.get();
        statuses = &file.statuses;
      }
      const auto hook = [this, i, caller](std::int64_t done, std::int64_t) {
        files_[i].done.store(done, std::memory_order_relaxed);
        if (!Wanted(i)) throw TNotWanted();
        if (caller) Report();
      };
      readOne_(*text, *grid, *statuses, file.threads, hook, firstRow);
    } catch (...) {
      Fail(i, std::current_exception(), i + 1);
    }
    file.done.store(file.size);
    {
      const std::lock_guard lock(mutex_);
      file.finished.store(true);
    }
    finishedCv_.notify_all();
    AppendFinished();
  }

  /// Files read side by side: appends those read to their end, in order, behind the rows in the
  /// table, while later files are still being read, so that the copying overlaps their reading.
  /// Stops at a file not yet read, not wanted or failed: those are left to Run.
  void AppendFinished() {
    if (concurrent_ == 1) return;
    const std::lock_guard appending(appendMutex_);
    try {
      for (; appended_ < files_.size(); ++appended_) {
        TFile& file = files_[appended_];
        if (!file.finished.load() || !Wanted(appended_)) return;
        {
          const std::lock_guard lock(mutex_);
          if (file.failure) return;
        }
        if (appended_ > 0) Append(file);  // file 0 is read into the table itself
      }
    } catch (...) {
      // Out of memory: the import ends, reading no more.
      appendFailure_ = std::current_exception();
      StopFrom(0);
    }
  }

  /// Appends the rows of a file after the first, read into a table of its own, behind those in
  /// the table, and gives its own table back.
  void Append(TFile& file) {
    AppendVisits(grid_, statuses_, *file.rows, file.statuses);
    file.rows.reset();
    file.statuses.Clear();
  }

  /// Records a file's failure and stops the files from `stopFrom` on.
  void Fail(std::size_t i, std::exception_ptr failure, std::size_t stopFrom) {
    {
      const std::lock_guard lock(mutex_);
      if (!files_[i].failure) files_[i].failure = std::move(failure);
    }
    StopFrom(stopFrom);
  }

  void StopFrom(std::size_t first) {
    std::size_t seen = stopFrom_.load();
    while (first < seen && !stopFrom_.compare_exchange_weak(seen, first)) {
    }
  }

  /// Part 0, once no file is left for it: waits for the files that other parts read, calling
  /// the progress hook every period meanwhile. The run itself waits for every part, so a file
  /// whose part has not marked it started yet needs no wait here.
  void WaitForOthers() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        const auto running = [&] {
          return std::any_of(files_.begin(), files_.end(), [](const TFile& file) {
            return file.started.load() && !file.finished.load();
          });
        };
        if (!running()) return;
        if (finishedCv_.wait_for(lock, kProgressPeriod, [&] { return !running(); })) return;
      }
      try {
        Report();
      } catch (...) {
        // The hook ends the import: the rows of the files read to their end so far stay.
        if (hookFailure_) continue;
        const std::lock_guard appending(appendMutex_);  // no file is appended meanwhile
        std::size_t first = 0;
        while (first < files_.size() && files_[first].finished.load()) ++first;
        hookFailure_ = std::current_exception();
        hookFailedAt_ = first;
        StopFrom(first);
      }
    }
  }

  void Report() {
    if (!progress_) return;
    std::int64_t done = 0;
    for (const TFile& file : files_) done += file.done.load(std::memory_order_relaxed);
    progress_(std::min(done, total_), total_);
  }

  [[noreturn]] static void Rethrow(const TFile& file) {
    try {
      std::rethrow_exception(file.failure);
    } catch (const EInOutError& error) {
      throw EInOutError(file.shownName, error);
    }
  }

  std::vector<TFile>& files_;
  TStringGrid& grid_;
  TVisitStatuses& statuses_;
  const std::size_t concurrent_;
  const TImportProgress& progress_;
  const TReadOne readOne_;
  std::int64_t total_ = 0;
  std::atomic<std::size_t> next_{1};             // the next file to hand out; file 0 is part 0's
  std::atomic<std::size_t> stopFrom_{SIZE_MAX};  // files from here on are not wanted
  std::mutex mutex_;
  std::condition_variable finishedCv_;  // a file's read ended
  std::mutex appendMutex_;
  std::size_t appended_ = 0;          // files [0, appended_) are in grid_, with no failure
  std::exception_ptr appendFailure_;  // with appendMutex_ while parts run
  // Part 0 alone: the progress hook's exception, and the first file it left unread.
  std::exception_ptr hookFailure_;
  std::size_t hookFailedAt_ = SIZE_MAX;
};

}  // namespace

std::vector<TLogSetFile> TLogAnalysis::LoadLogFiles(std::span<const std::string> fileNames,
                                                    TStringGrid& grid) const {
  std::vector<TLogSetFile> order;
  for (const std::string& name : fileNames)
    if (std::none_of(order.begin(), order.end(),
                     [&](const TLogSetFile& f) { return f.name == name; }))
      order.emplace_back().name = name;
  if (order.size() == 1) {
    LoadLogFile(order[0].name, grid);
    return order;
  }
  const TStatusScope scope(*this, grid);
  ClearVisits(grid);
  if (order.empty()) return order;

  // Every file is opened, and its first line read by offset, before any is read.
  std::vector<std::unique_ptr<TByteSource>> opened;
  for (const TLogSetFile& file : order) try {
      opened.push_back(OpenFileBytes(file.name));
    } catch (const EInOutError& error) {
      throw EInOutError(ShownFileName(file.name), error);
    }
  std::vector<bool> compressed(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::unique_ptr<TByteSource> text;
    try {
      text = OpenDecompressed(std::make_unique<TOffsetCursor>(*opened[i]),
                              {.blockSize = kFirstLineBlock,
                               .blocks = 1,
                               .inputSize = kFirstLineBlock,
                               .ownThread = false});
    } catch (const EInOutError& error) {
      throw EInOutError(ShownFileName(order[i].name), error);
    }
    compressed[i] = IsCompressed(*opened[i]);
    ReadFirstLineTime(*text, order[i]);
  }
  std::vector<std::size_t> index(order.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
  std::stable_sort(index.begin(), index.end(),
                   [&](std::size_t a, std::size_t b) { return ReadBefore(order[a], order[b]); });

  // Plain files are read one at a time on every thread, by offset. A compressed file waits on
  // its decoder, which has a CPU of its own: about as many CPUs decode as scan, so half of them
  // (rounded up) decode side by side, and each file's scanning threads are its share of the rest.
  // With a compressed file for every CPU, or more, and none larger than a CPU's share of them,
  // each CPU takes one file at a time instead and both decodes and scans it, block by block: no
  // thread then waits on another, and each block is scanned while the cache still holds it. A
  // larger file could be left to one CPU at the end, with the others idle.
  const int threads = tuning_.threads > 0 ? tuning_.threads : RunnableCpus();
  std::size_t compressedFiles = 0;
  std::int64_t compressedBytes = 0;
  std::int64_t largest = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!compressed[i]) continue;
    const std::int64_t size = std::max<std::int64_t>(opened[i]->SizeHint(), 0);
    ++compressedFiles;
    compressedBytes += size;
    largest = std::max(largest, size);
  }
  const bool decodeWhereScanned =
      compressedFiles >= static_cast<std::size_t>(threads) && largest * threads <= compressedBytes;
  const std::size_t sideBySide =
      decodeWhereScanned
          ? static_cast<std::size_t>(threads)
          : std::min(compressedFiles, static_cast<std::size_t>(threads - threads / 2));
  std::vector<TLogSetImport::TFile> files(order.size());
  std::vector<TLogSetFile> read;
  for (std::size_t i = 0; i < index.size(); ++i) {
    TLogSetImport::TFile& file = files[i];
    file.shownName = ShownFileName(order[index[i]].name);
    file.bytes = std::move(opened[index[i]]);
    file.size = file.bytes->SizeHint();
    // Where each file takes one CPU, sideBySide is the CPUs, and this share one of them.
    file.threads =
        compressed[index[i]] && sideBySide > 1
            ? static_cast<int>((static_cast<std::size_t>(threads) + sideBySide - 1) / sideBySide)
            : threads;
    if (decodeWhereScanned && compressed[index[i]])
      file.decoding = {.blockSize = kScannedDecodeBlock, .ownThread = false};
    read.push_back(std::move(order[index[i]]));
  }
  // The decoders' CPUs are kept before any part starts, so that the parts start away from
  // them; each decoder then keeps one of these for itself, the one with the fewest keepers.
  std::vector<std::optional<TKeptCpu>> decoderCpus(
      sideBySide > 1 && !decodeWhereScanned ? sideBySide : 0);
  for (std::optional<TKeptCpu>& cpu : decoderCpus) cpu.emplace();
  TLogSetImport import(files, grid, statuses_, std::max<std::size_t>(sideBySide, 1), progress_,
                       [this](TByteSource& text, TStringGrid& table, TVisitStatuses& statuses,
                              int fileThreads, const TImportProgress& hook, std::int64_t firstRow) {
                         TImportTuning tuning = tuning_;
                         tuning.threads = fileThreads;
                         ImportFast(text, table, statuses, tuning, hook, firstRow);
                       });
  try {
    import.Run();
  } catch (const std::bad_alloc&) {
    ClearVisits(grid);
    grid.GiveBackMemory();
    throw;
  }
  return read;
}

}  // namespace vemblow
