#include "ParallelImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FastImport.h"
#include "platform/base/ByteSearch.h"
#include "platform/base/InOutError.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

// Ranges of a file: large, so that a thread that the host holds up for a while holds up little
// of the work behind it; but sized, from the rows of the ranges placed so far, to hold about
// twice the first range's size in packed rows (from half to four times its size), so that
// those waiting outside the table stay few.
constexpr std::int64_t kFirstRange = std::int64_t{2} << 20;
// A block of a source read in order is held whole while it waits, so blocks are smaller.
constexpr std::size_t kDefaultBlockOfLines = std::size_t{1} << 20;
constexpr std::size_t kDefaultLongLine = std::size_t{4} << 20;
constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();

}  // namespace

TParallelImport::TParallelImport(const TLogAnalysis& analysis, TByteSource& source,
                                 TStringGrid& grid, const TImportTuning& tuning,
                                 TProgressClock& clock)
    : analysis_(analysis),
      source_(source),
      grid_(grid),
      clock_(clock),
      positional_(source.CanReadAt() && source.SizeHint() >= 0),
      blockSize_(tuning.blockSize ? tuning.blockSize : kReadSize),
      longLine_(tuning.longLine ? tuning.longLine : kDefaultLongLine),
      sized_(positional_ && !tuning.fixedRanges),
      rangeSize_(tuning.rangeSize ? static_cast<std::int64_t>(tuning.rangeSize)
                 : positional_    ? kFirstRange
                                  : static_cast<std::int64_t>(kDefaultBlockOfLines)),
      firstRange_(rangeSize_),
      size_(positional_ ? source.SizeHint() : 0),
      threadCount_(tuning.threads > 0 ? tuning.threads : RunnableCpus()),
      ranges_(positional_ && size_ == 0 ? 0 : kUnknown),
      lastWanted_(kUnknown) {
  // The most ranges there can be: a file's in its smallest ranges.
  const std::int64_t smallest = sized_ ? std::max<std::int64_t>(1, rangeSize_ / 2) : rangeSize_;
  mostRanges_ = positional_ ? (size_ + smallest - 1) / smallest : kUnknown;
  ahead_ = std::max<std::int64_t>(1, std::min<std::int64_t>(mostRanges_, threadCount_ + 2));
  slots_.resize(static_cast<std::size_t>(ahead_));
}

void TParallelImport::Run() {
  // Part 0 places, the others scan; where one thread is asked for, it scans and places alone.
  const std::int64_t scanners = std::min<std::int64_t>(threadCount_, mostRanges_);
  const auto parts = static_cast<std::size_t>(scanners > 1 ? scanners + 1 : 1);
  // Rows need at least 6 bytes of a file, a token and a line feed; a file that grows while it
  // is read may need more room, which moves the table of pages when no copy runs.
  if (positional_) grid_.ReserveRows(size_ / 6 + 1);
  bool complete = true;
  RunInParts(
      parts,
      [&](std::size_t part) {
        std::optional<TWorkerState> state;
        if (part != 0) {
          scanners_.fetch_add(1);
          while (WaitForTurn(part) && DoSomeWork(state, true, true)) {
          }
          scanners_.fetch_sub(1);
          return;
        }
        struct TStopAtEnd {
          TParallelImport& import;
          ~TStopAtEnd() { import.Stop(); }
        } stop{*this};
        try {
          complete = PlaceWhileScanning(state);
        } catch (...) {
          CopyAllPlaced();
          throw;
        }
        CopyAllPlaced();
      },
      TPartKind::kCooperating);
  if (!complete || !positional_) return;  // a 0x1A ended it, or the reads went to the end
  // A reader going front to back asks for more after the last line, and fails when that read
  // fails; so does this import.
  char byte = 0;
  source_.ReadAt(size_, &byte, 1);
}

bool TParallelImport::PlaceWhileScanning(std::optional<TWorkerState>& state) {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (placed_ >= ranges_) return true;
    TRange& slot = slots_[static_cast<std::size_t>(placed_ % ahead_)];
    if (slot.state != TRange::kScanned) {
      lock.unlock();
      // Rather than wait for the range, copy one, or help follow a long line; scan one only
      // where no other thread scans (none could be started, or they are all done).
      if (!DoSomeWork(state, false, scanners_.load() == 0) && !HelpWithWork()) {
        lock.lock();
        if (slot.state != TRange::kScanned) readyCv_.wait_for(lock, kProgressPeriod);
        lock.unlock();
      }
      clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
      continue;
    }
    ++placed_;
    lock.unlock();
    if (!Place(slot)) return false;
    clock_.Tick(bytesDone_.load(std::memory_order_relaxed));
  }
}

bool TParallelImport::Place(TRange& range) {
  const bool ended = range.ended;
  const std::exception_ptr failure = range.failure;
  const auto rows = static_cast<std::int64_t>(range.cells.size() / vcCount);
  if (sized_ && range.end > range.start) {
    const auto packed = static_cast<std::int64_t>(range.cells.size() * sizeof(range.cells[0]));
    const std::int64_t size =
        std::clamp((range.end - range.start) * 2 * firstRange_ / std::max<std::int64_t>(packed, 1),
                   std::max<std::int64_t>(1, firstRange_ / 2), 4 * firstRange_);
    std::lock_guard lock(mutex_);
    rangeSize_ = size;
  }
  if (rows > 0) {
    // The first row takes the place of the blank row the table starts with.
    const std::int64_t total = rowsPlaced_ + rows;
    if (!grid_.GrowRowsTo(total, range.store.Get(), false)) {
      CopyAllPlaced();
      grid_.GrowRowsTo(total, range.store.Get(), true);
    }
    for (const auto& [index, bytes] : range.longCells)
      range.cells[index] = grid_.PackLong(bytes, range.store);
    range.firstCell = static_cast<std::size_t>(rowsPlaced_) * vcCount;
    rowsPlaced_ = total;
    {
      std::lock_guard lock(mutex_);
      range.state = TRange::kPlaced;
      ++copiesDue_;
    }
    freeCv_.notify_all();  // a copy to take
  } else {
    Release(range);
  }
  if (failure) std::rethrow_exception(failure);
  return !ended;
}

bool TParallelImport::CopyOne() {
  std::unique_lock lock(mutex_);
  const auto it = std::find_if(slots_.begin(), slots_.end(),
                               [](const TRange& r) { return r.state == TRange::kPlaced; });
  if (it == slots_.end()) return false;
  it->state = TRange::kCopying;
  lock.unlock();
  grid_.WriteCells(it->firstCell, it->cells);
  lock.lock();
  --copiesDue_;
  lock.unlock();
  Release(*it);
  return true;
}

void TParallelImport::CopyAllPlaced() {
  for (;;) {
    if (CopyOne()) continue;
    std::unique_lock lock(mutex_);
    if (copiesDue_ == 0) return;
    freeCv_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

void TParallelImport::Release(TRange& range) {
  std::vector<TStringGrid::TPackedCell> cells = std::move(range.cells);
  cells.clear();
  {
    std::lock_guard lock(mutex_);
    range = TRange();
    spareCells_.push_back(std::move(cells));
  }
  freeCv_.notify_all();
}

bool TParallelImport::DoSomeWork(std::optional<TWorkerState>& state, bool wait, bool scan) {
  // Copies come first: they free a range's place for the next.
  if (CopyOne()) return true;
  if (!scan) return false;
  // Blocks of a source read in order are read one at a time, in range order.
  std::unique_lock readLock(readMutex_, std::defer_lock);
  if (!positional_) {
    if (wait)
      readLock.lock();
    else if (!readLock.try_lock())
      return false;
  }
  std::int64_t range = 0;
  {
    std::unique_lock lock(mutex_);
    const auto over = [&] { return stopping_ || nextRange_ >= ranges_ || !Wanted(nextRange_); };
    const auto free = [&] {
      return slots_[static_cast<std::size_t>(nextRange_ % ahead_)].state == TRange::kFree;
    };
    const auto copyDue = [&] { return copiesDue_ > 0; };
    // While the ranges ahead are all taken, copy, or help with a long line's pieces.
    while (wait && !over() && !free()) {
      lock.unlock();
      const bool helped = CopyOne() || HelpWithWork();
      lock.lock();
      if (!helped)
        freeCv_.wait_for(lock, std::chrono::milliseconds(1),
                         [&] { return over() || free() || copyDue(); });
    }
    if (over() || !free()) return false;
    range = nextRange_++;
    TRange& taken = slots_[static_cast<std::size_t>(range % ahead_)];
    taken.state = TRange::kScanning;
    if (positional_) {
      taken.start = nextStart_;
      taken.end = std::min(size_, nextStart_ + rangeSize_);
      taken.last = taken.end >= size_;
      nextStart_ = taken.end;
      if (taken.last) ranges_ = range + 1;
    }
  }
  TRange& slot = slots_[static_cast<std::size_t>(range % ahead_)];
  ScanRange(range, state, slot, readLock);
  {
    std::lock_guard lock(mutex_);
    slot.state = TRange::kScanned;
    if (!positional_ && state) LearnReaders(*state);
  }
  readyCv_.notify_one();
  return true;
}

void TParallelImport::ScanRange(std::int64_t range, std::optional<TWorkerState>& state, TRange& out,
                                std::unique_lock<std::mutex>& readLock) {
  // Only this thread touches `out` until it is marked scanned.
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
    state->rows.longCells.clear();
    state->rows.cells.reserve(state->lastCells + state->lastCells / 4 + 64);
    const TScanEnd scanEnd =
        positional_ ? ScanByOffset(range, out, *state) : ScanNextBlock(range, *state, readLock);
    state->lastCells = state->rows.cells.size();
    out.cells = std::move(state->rows.cells);
    out.longCells = std::move(state->rows.longCells);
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

bool TParallelImport::WaitForTurn(std::size_t part) {
  if (positional_) return true;
  std::unique_lock lock(mutex_);
  turnCv_.wait(lock, [&] {
    return stopping_ || nextRange_ >= ranges_ || static_cast<int>(part) <= readers_;
  });
  return !stopping_ && nextRange_ < ranges_;
}

void TParallelImport::LearnReaders(const TWorkerState& state) {
  // Blocks are read one at a time: while one thread reads a block, the scans of those before
  // it go on, so 1 + scan / read threads keep up with the reading, and one more absorbs the
  // unevenness. More would only spread the blocks over more caches and wake-ups.
  using Seconds = std::chrono::duration<double>;
  const double read = Seconds(state.readTime).count();
  const double scan = Seconds(state.scanTime).count();
  constexpr double kWeight = 1.0 / 8;  // of the last block in the means
  meanRead_ = meanRead_ == 0 ? read : meanRead_ + kWeight * (read - meanRead_);
  meanScan_ = meanScan_ == 0 ? scan : meanScan_ + kWeight * (scan - meanScan_);
  const double keepUp = meanRead_ > 0 ? 2 + std::ceil(meanScan_ / meanRead_) : threadCount_;
  const int readers = static_cast<int>(std::clamp<double>(keepUp, 2, std::max(threadCount_, 2)));
  if (readers > readers_) turnCv_.notify_all();
  readers_ = readers;
}

TScanEnd TParallelImport::ScanByOffset(std::int64_t range, const TRange& part,
                                       TWorkerState& state) {
  const std::int64_t end = part.end;
  const std::int64_t first = FirstLineStart(range, part.start, end, state.buffer);
  if (first >= end) return {};
  // The last range reads on to the end of the input, as a sequential reader would, also when
  // the file has grown since its size was taken.
  TLineInput input;
  input.limit = part.last ? std::numeric_limits<std::int64_t>::max() : end - first;
  std::int64_t at = first;
  input.read = [&](char* to, std::size_t size) {
    const std::size_t got = source_.ReadAt(at, to, size);
    at += static_cast<std::int64_t>(got);
    return got;
  };
  input.afterBlock = [&](std::size_t bytes) {
    bytesDone_.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    return Wanted(range);
  };
  input.readAt = [&](std::int64_t offset, char* to, std::size_t size) {
    return source_.ReadAt(first + offset, to, size);
  };
  input.longLine = longLine_;
  input.tellReach = [&](std::int64_t from, std::int64_t clear, TLineReach reach) {
    TellReach(first + from, first + clear, reach);
  };
  input.seek = [&](std::int64_t offset) { at = first + offset; };
  return ScanLines(input, state.buffer, state.scanner);
}

TScanEnd TParallelImport::ScanNextBlock(std::int64_t range, TWorkerState& state,
                                        std::unique_lock<std::mutex>& readLock) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  TBlockBuffer& buffer = state.buffer;
  std::size_t filled = carry_.size();  // bytes in the buffer; carry_ holds no line feed
  while (buffer.Size() <= filled) buffer.Grow(0);
  std::memcpy(buffer.Data(), carry_.data(), filled);
  carry_.clear();
  std::size_t whole = 0;  // bytes up to and including the last line feed read
  TScanEnd end;
  bool atEnd = false;
  TLineInput longLine;  // how a long line is followed: read on, its fields read again
  longLine.read = [&](char* to, std::size_t size) {
    const std::size_t got = source_.Read(to, size);
    readBytes_ += static_cast<std::int64_t>(got);
    const std::int64_t consumed = source_.Consumed();
    bytesDone_.store(consumed >= 0 ? consumed : readBytes_, std::memory_order_relaxed);
    return got;
  };
  longLine.readAt = [&](std::int64_t offset, char* to, std::size_t size) {
    return ReadAgain(offset, to, size);
  };
  longLine.limit = std::numeric_limits<std::int64_t>::max();
  longLine.longLine = longLine_;
  // At least a block, and on to the end of a line. A line longer than longLine_ is followed
  // piece by piece where the source can be read again for its row's fields, else held whole.
  while (whole == 0 || filled < static_cast<std::size_t>(rangeSize_)) {
    if (filled == buffer.Size()) buffer.Grow(filled);
    std::size_t got = 0;
    try {
      got = longLine.read(buffer.Data() + filled, std::min(buffer.Size() - filled, blockSize_));
    } catch (const EInOutError&) {
      end.failure = std::current_exception();
      break;
    }
    if (got == 0) {
      atEnd = true;
      break;
    }
    const char* data = buffer.Data();
    if (const char* lf = FindLastByte(data + filled, data + filled + got, '\n'))
      whole = static_cast<std::size_t>(lf - data) + 1;
    filled += got;
    if (whole > 0 || filled < longLine_ || !CanReadAgain()) continue;
    // The buffer holds the start of one line, from its first byte on.
    if (std::memchr(data, '\x1A', filled)) {
      whole = filled;  // the input ends in this line: the scan finds where
      break;
    }
    const std::int64_t start = readBytes_ - static_cast<std::int64_t>(filled);
    const TLongLineEnd line = FollowLongLine(longLine, buffer, filled, start, state.scanner);
    if (line.failure || line.ended) {
      end = TScanEnd{line.ended, line.failure};
      filled = 0;
      break;
    }
    if (line.atEnd) {
      atEnd = true;
      break;
    }
    data = buffer.Data();
    if (const char* lf = FindLastByte(data, data + filled, '\n'))
      whole = static_cast<std::size_t>(lf - data) + 1;
  }
  const char* data = buffer.Data();
  // A last line without a line feed counts; so does the text in front of a 0x1A that stands
  // in front of a failed read.
  if (atEnd || (end.failure && std::memchr(data + whole, '\x1A', filled - whole))) whole = filled;
  if (atEnd || end.failure || end.ended) {
    {
      std::lock_guard lock(mutex_);
      ranges_ = range + 1;
    }
    turnCv_.notify_all();  // no block is left for the waiting parts
  } else {
    carry_.assign(data + whole, filled - whole);
  }
  readLock.unlock();
  const Clock::time_point read = Clock::now();
  state.readTime = read - began;
  if (end.ended) return end;
  const bool stopped =
      whole > 0 && state.scanner.Scan(data, data + whole) != std::string_view::npos;
  state.scanTime = Clock::now() - read;
  if (stopped) return TScanEnd{true, nullptr};
  return end;
}

bool TParallelImport::CanReadAgain() {
  if (!again_ && !noAgain_) {
    again_ = source_.ReadAgain();
    noAgain_ = again_ == nullptr;
  }
  return again_ != nullptr;
}

std::size_t TParallelImport::ReadAgain(std::int64_t offset, char* to, std::size_t size) {
  if (offset < againAt_) {  // behind the second reading: it starts over
    again_ = source_.ReadAgain();
    againAt_ = 0;
  }
  if (!again_) return 0;
  while (againAt_ < offset) {  // bytes in between are read into `to` and dropped
    const std::size_t got =
        again_->Read(to, static_cast<std::size_t>(std::min<std::int64_t>(
                             static_cast<std::int64_t>(size), offset - againAt_)));
    if (got == 0) return 0;
    againAt_ += static_cast<std::int64_t>(got);
  }
  const std::size_t got = again_->Read(to, size);
  againAt_ += static_cast<std::int64_t>(got);
  return got;
}

std::int64_t TParallelImport::FirstLineStart(std::int64_t range, std::int64_t start,
                                             std::int64_t end, TBlockBuffer& buffer) {
  // A line starts in this range where the byte in front of it, from the range's first byte on
  // back by one, is a line feed.
  if (start == 0) return 0;
  if (const std::int64_t told = StartFromReaches(range, start, end); told >= 0) return told;
  // Lines are short as a rule: look in small reads first.
  std::int64_t piece = 4096;
  for (std::int64_t at = start - 1; at < end - 1;
       piece = std::min<std::int64_t>(piece * 2, 1 << 30)) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>({end - 1 - at, piece, static_cast<std::int64_t>(buffer.Size())}));
    const std::size_t got = source_.ReadAt(at, buffer.Data(), want);
    if (got == 0) break;
    if (const void* lf = std::memchr(buffer.Data(), '\n', got))
      return at + (static_cast<const char*>(lf) - buffer.Data()) + 1;
    at += static_cast<std::int64_t>(got);
  }
  return end;
}

void TParallelImport::TellReach(std::int64_t from, std::int64_t clear, TLineReach reach) {
  {
    std::lock_guard lock(reachMutex_);
    auto it = std::find_if(reaches_.begin(), reaches_.end(),
                           [from](const TReach& f) { return f.from == from; });
    if (reach == TLineReach::kGone) {
      if (it != reaches_.end()) reaches_.erase(it);
    } else if (it != reaches_.end()) {
      *it = TReach{from, clear, reach == TLineReach::kEndsAt};
    } else {
      reaches_.push_back(TReach{from, clear, reach == TLineReach::kEndsAt});
    }
  }
  reachCv_.notify_all();
}

std::int64_t TParallelImport::StartFromReaches(std::int64_t range, std::int64_t start,
                                               std::int64_t end) {
  // The line feeds that matter are those in [start - 1, end - 1).
  std::unique_lock lock(reachMutex_);
  // A line that ended in front of this range tells nothing to it or to those after it.
  std::erase_if(reaches_, [&](const TReach& f) { return f.endsAt && f.clear < start - 1; });
  for (;;) {
    const auto it = std::find_if(reaches_.begin(), reaches_.end(), [&](const TReach& f) {
      return f.from < start && (f.endsAt ? f.clear >= start - 1 : true);
    });
    if (it == reaches_.end()) return -1;
    if (it->endsAt) return it->clear >= end - 1 ? end : it->clear + 1;
    if (it->clear >= end) return end;
    if (!Wanted(range)) return end;
    // Help follow the line meanwhile: its pieces are parts waiting on the pool.
    lock.unlock();
    const bool helped = HelpWithWork();
    lock.lock();
    if (!helped) reachCv_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

void TParallelImport::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  lastWanted_.store(-1);
  freeCv_.notify_all();
  reachCv_.notify_all();
  turnCv_.notify_all();
}

}  // namespace vemblow
