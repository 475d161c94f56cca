#include "LogSetImport.h"

#include <algorithm>

#include "platform/base/InOutError.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

/// Thrown by the progress hook of a file's import that is no longer wanted.
struct TNotWanted {};

}  // namespace

std::int64_t VisitRowCount(const TStringGrid& grid) {
  return grid.RowCount() == 1 && grid.CellView(vcCrawler, 0).empty() ? 0 : grid.RowCount();
}

void AppendVisits(TStringGrid& grid, const TStringGrid& part) {
  const std::int64_t partRows = VisitRowCount(part);
  if (partRows == 0) return;
  std::vector<std::uint8_t> skip(static_cast<std::size_t>(partRows), 0);
  if (VisitRowCount(grid) == 0) {
    for (int col = 0; col < grid.ColCount(); ++col) grid.Cells(col, 0) = part.Cell(col, 0);
    grid.RowValues().CutTo(0);
    grid.RowValues().GrowTo(1, true);
    grid.RowValues().Set(0, part.RowValues().At(0));
    skip[0] = 1;
  }
  grid.AppendRowsWhere(part, skip, 0);
}

TLogSetImport::TLogSetImport(std::vector<TFile>& files, TStringGrid& grid, std::size_t concurrent,
                             const TImportProgress& progress, std::chrono::nanoseconds period,
                             TReadOne readOne)
    : files_(files),
      grid_(grid),
      concurrent_(std::clamp<std::size_t>(concurrent, 1, files.size())),
      progress_(progress),
      period_(period),
      readOne_(std::move(readOne)) {
  for (const TFile& file : files_) total_ += std::max<std::int64_t>(file.size, 0);
}

void TLogSetImport::Run() {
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

void TLogSetImport::Serve(std::size_t part) {
  const bool caller = part == 0;
  if (caller) Read(0, caller);
  for (;;) {
    const std::size_t i = next_.fetch_add(1);
    if (i >= files_.size() || !Wanted(i)) break;
    Read(i, caller);
  }
  if (caller) WaitForOthers();
}

void TLogSetImport::Read(std::size_t i, bool caller) {
  TFile& file = files_[i];
  file.started.store(true);
  try {
    const std::unique_ptr<TByteSource> text =
        OpenDecompressed(std::move(file.bytes), file.decoding);
    // Read one after another, each file goes straight behind the rows of those in front;
    // read side by side, each but the first into a table of its own.
    TStringGrid* grid = &grid_;
    std::int64_t firstRow = 0;
    if (concurrent_ == 1)
      firstRow = VisitRowCount(grid_);
    else if (i > 0) {
      file.rows = std::make_unique<TStringGrid>(grid_.ColCount(), 1, 0, 0);
      grid = file.rows.get();
    }
    const auto hook = [this, i, caller](std::int64_t done, std::int64_t) {
      files_[i].done.store(done, std::memory_order_relaxed);
      if (!Wanted(i)) throw TNotWanted();
      if (caller) Report();
    };
    readOne_(*text, *grid, file.threads, hook, firstRow);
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

void TLogSetImport::AppendFinished() {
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
    LowerTo(stopFrom_, std::size_t{0});
  }
}

void TLogSetImport::Append(TFile& file) {
  AppendVisits(grid_, *file.rows);
  file.rows.reset();
}

void TLogSetImport::Fail(std::size_t i, std::exception_ptr failure, std::size_t stopFrom) {
  {
    const std::lock_guard lock(mutex_);
    if (!files_[i].failure) files_[i].failure = std::move(failure);
  }
  LowerTo(stopFrom_, stopFrom);
}

void TLogSetImport::WaitForOthers() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      const auto running = [&] {
        return std::any_of(files_.begin(), files_.end(), [](const TFile& file) {
          return file.started.load() && !file.finished.load();
        });
      };
      if (!running()) return;
      if (finishedCv_.wait_for(lock, period_, [&] { return !running(); })) return;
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
      LowerTo(stopFrom_, first);
    }
  }
}

void TLogSetImport::Report() {
  if (!progress_) return;
  std::int64_t done = 0;
  for (const TFile& file : files_) done += file.done.load(std::memory_order_relaxed);
  progress_(std::min(done, total_), total_);
}

void TLogSetImport::Rethrow(const TFile& file) {
  try {
    std::rethrow_exception(file.failure);
  } catch (const EInOutError& error) {
    throw EInOutError(file.shownName, error);
  }
}

}  // namespace vemblow
