#include "ParallelImport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "FastImport.h"

namespace vemblow {

namespace {

constexpr std::size_t kDefaultRange = std::size_t{8} << 20;
constexpr std::size_t kDefaultLongLine = std::size_t{4} << 20;

}  // namespace

TParallelImport::TParallelImport(const TLogAnalysis& analysis, TByteSource& source,
                                 TGridFiller& filler, const TImportTuning& tuning,
                                 TProgressClock& clock)
    : analysis_(analysis),
      source_(source),
      filler_(filler),
      clock_(clock),
      blockSize_(tuning.blockSize ? tuning.blockSize : kDefaultBlock),
      longLine_(tuning.longLine ? tuning.longLine : kDefaultLongLine),
      rangeSize_(static_cast<std::int64_t>(tuning.rangeSize ? tuning.rangeSize : kDefaultRange)),
      size_(source.SizeHint()),
      ranges_((size_ + rangeSize_ - 1) / rangeSize_),
      threadCount_(tuning.threads > 0 ? tuning.threads : RunnableCpus()),
      ahead_(std::max<std::int64_t>(1, std::min<std::int64_t>(ranges_, threadCount_ + 2))),
      slots_(static_cast<std::size_t>(ahead_)),
      lastWanted_(ranges_) {}

void TParallelImport::Run() {
  const auto threads = std::min<std::int64_t>(threadCount_, ranges_);
  if (threads > 1)
    for (std::int64_t i = 0; i < threads; ++i) try {
        threads_.emplace_back(&TParallelImport::Work, this);
      } catch (const std::system_error&) {
        break;  // fewer threads then
      }
  if (!(threads_.empty() ? ScanInline() : MergeWhileScanning())) return;  // a 0x1A ended it
  // A reader going front to back asks for more after the last line, and fails when that read
  // fails; so does this import.
  char byte = 0;
  source_.ReadAt(size_, &byte, 1);
}

bool TParallelImport::ScanInline() {
  std::optional<TWorkerState> state;
  for (std::int64_t range = 0; range < ranges_; ++range) {
    TRangeRows rows;
    ScanRange(range, state, rows);
    if (!Merge(rows)) return false;
    clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
  }
  return true;
}

bool TParallelImport::MergeWhileScanning() {
  while (merged_ < ranges_) {
    std::unique_lock lock(mutex_);
    TRangeRows& slot = slots_[static_cast<std::size_t>(merged_ % ahead_)];
    if (!readyCv_.wait_for(lock, kProgressPeriod, [&] { return slot.ready; })) {
      lock.unlock();
      clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
      continue;
    }
    TRangeRows rows = std::move(slot);
    slot = TRangeRows();
    ++merged_;
    lock.unlock();
    freeCv_.notify_all();
    if (!Merge(rows)) return false;
    clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
  }
  return true;
}

bool TParallelImport::Merge(TRangeRows& rows) {
  filler_.Append(rows.cells, rows.store);
  if (rows.failure) std::rethrow_exception(rows.failure);
  rows.cells.clear();
  {
    std::lock_guard lock(mutex_);
    spareCells_.push_back(std::move(rows.cells));
  }
  return !rows.ended;
}

void TParallelImport::Work() {
  std::optional<TWorkerState> state;
  for (;;) {
    std::int64_t range = 0;
    {
      std::unique_lock lock(mutex_);
      freeCv_.wait(lock, [&] {
        return stopping_ || nextRange_ >= ranges_ || !Wanted(nextRange_) ||
               nextRange_ < merged_ + ahead_;
      });
      if (stopping_ || nextRange_ >= ranges_ || !Wanted(nextRange_)) return;
      range = nextRange_++;
    }
    TRangeRows rows;
    ScanRange(range, state, rows);
    {
      std::lock_guard lock(mutex_);
      rows.ready = true;
      slots_[static_cast<std::size_t>(range % ahead_)] = std::move(rows);
    }
    readyCv_.notify_one();
  }
}

void TParallelImport::ScanRange(std::int64_t range, std::optional<TWorkerState>& state,
                                TRangeRows& out) {
  try {
    if (!state) state.emplace(analysis_, blockSize_);
    if (state->rows.cells.capacity() == 0) {
      std::lock_guard lock(mutex_);
      if (!spareCells_.empty()) {
        state->rows.cells = std::move(spareCells_.back());
        spareCells_.pop_back();
      }
    }
    // Room for as many rows as the range before had, and some, saves growing the vector.
    state->rows.cells.clear();
    state->rows.cells.reserve(state->lastCells + state->lastCells / 4 + 64);
    const std::int64_t first = FirstLineStart(range, state->buffer);
    const std::int64_t end = std::min(size_, (range + 1) * rangeSize_);
    // The last range reads on to the end of the input, as a sequential reader would, also when
    // the file has grown since its size was taken.
    const std::int64_t limit =
        range + 1 == ranges_ ? std::numeric_limits<std::int64_t>::max() : end - first;
    TScanEnd scanEnd;
    if (first < end) {
      std::int64_t at = first;
      const auto read = [&](char* to, std::size_t size) {
        const std::size_t got = ReadAt(at, to, size);
        at += static_cast<std::int64_t>(got);
        return got;
      };
      const TReadAt readAgain = [&](std::int64_t offset, char* to, std::size_t size) {
        return ReadAt(first + offset, to, size);
      };
      scanEnd = ScanLines(
          read, limit, state->buffer, state->scanner,
          [&](std::size_t bytes) {
            bytesDone_.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
            return Wanted(range);
          },
          readAgain, longLine_,
          [&](std::int64_t from, std::int64_t clear, TFollowState how) {
            Follow(first + from, first + clear, how);
          },
          [&](std::int64_t offset) { at = first + offset; });
    }
    state->lastCells = state->rows.cells.size();
    out.cells = std::move(state->rows.cells);
    out.store = state->rows.store;
    out.ended = scanEnd.ended;
    out.failure = scanEnd.failure;
  } catch (...) {
    out.failure = std::current_exception();  // std::bad_alloc: the rows do not matter then
  }
  if (out.ended || out.failure) {
    // Ranges behind this one are not needed.
    std::int64_t wanted = lastWanted_.load();
    while (range < wanted && !lastWanted_.compare_exchange_weak(wanted, range)) {
    }
  }
}

std::int64_t TParallelImport::FirstLineStart(std::int64_t range, TBlockBuffer& buffer) {
  // A line starts in this range where the byte in front of it, from the range's first byte on
  // back by one, is a line feed.
  const std::int64_t start = range * rangeSize_;
  if (start == 0) return 0;
  const std::int64_t end = std::min(size_, start + rangeSize_);
  if (const std::int64_t told = StartFromFollowed(range, start, end); told >= 0) return told;
  // Lines are short as a rule: look in small reads first.
  std::int64_t piece = 4096;
  for (std::int64_t at = start - 1; at < end - 1;
       piece = std::min<std::int64_t>(piece * 2, 1 << 30)) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>({end - 1 - at, piece, static_cast<std::int64_t>(buffer.Size())}));
    const std::size_t got = ReadAt(at, buffer.Data(), want);
    if (got == 0) break;
    if (const void* lf = std::memchr(buffer.Data(), '\n', got))
      return at + (static_cast<const char*>(lf) - buffer.Data()) + 1;
    at += static_cast<std::int64_t>(got);
  }
  return end;
}

std::size_t TParallelImport::ReadAt(std::int64_t offset, char* to, std::size_t size) {
  return source_.ReadAt(offset, to, size);
}

void TParallelImport::Follow(std::int64_t from, std::int64_t clear, TFollowState state) {
  {
    std::lock_guard lock(followMutex_);
    auto it = std::find_if(followed_.begin(), followed_.end(),
                           [from](const TFollowed& f) { return f.from == from; });
    if (state == TFollowState::kGone) {
      if (it != followed_.end()) followed_.erase(it);
    } else if (it != followed_.end()) {
      *it = TFollowed{from, clear, state == TFollowState::kEndsAt};
    } else {
      followed_.push_back(TFollowed{from, clear, state == TFollowState::kEndsAt});
    }
  }
  followCv_.notify_all();
}

std::int64_t TParallelImport::StartFromFollowed(std::int64_t range, std::int64_t start,
                                                std::int64_t end) {
  // The line feeds that matter are those in [start - 1, end - 1).
  std::unique_lock lock(followMutex_);
  // A line that ended in front of this range tells nothing to it or to those after it.
  std::erase_if(followed_, [&](const TFollowed& f) { return f.endsAt && f.clear < start - 1; });
  for (;;) {
    const auto it = std::find_if(followed_.begin(), followed_.end(), [&](const TFollowed& f) {
      return f.from < start && (f.endsAt ? f.clear >= start - 1 : true);
    });
    if (it == followed_.end()) return -1;
    if (it->endsAt) return it->clear >= end - 1 ? end : it->clear + 1;
    if (it->clear >= end) return end;
    if (!Wanted(range)) return end;
    followCv_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

void TParallelImport::StopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  lastWanted_.store(-1);
  freeCv_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace vemblow
