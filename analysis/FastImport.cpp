#include "FastImport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "BlockScan.h"
#include "LongLine.h"
#include "platform/base/InOutError.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

namespace vemblow {

namespace {

constexpr std::size_t kDefaultBlock = std::size_t{512} << 10;
constexpr std::size_t kDefaultRange = std::size_t{8} << 20;
constexpr std::size_t kDefaultLongLine = std::size_t{4} << 20;
constexpr auto kProgressPeriod = std::chrono::milliseconds(50);

/// A read buffer that grows without touching the bytes it has not been given yet. On Linux it
/// is mapped memory that grows by remapping, so a line of a gigabyte costs no copies, and large
/// buffers ask for huge pages, so filling them costs few page faults.
class TBlockBuffer {
 public:
  explicit TBlockBuffer(std::size_t size);
  ~TBlockBuffer();
  TBlockBuffer(const TBlockBuffer&) = delete;
  TBlockBuffer& operator=(const TBlockBuffer&) = delete;

  char* Data() noexcept { return bytes_; }
  std::size_t Size() const noexcept { return size_; }
  /// Doubles the size, keeping the first `kept` bytes. Throws std::bad_alloc.
  void Grow(std::size_t kept);

 private:
  std::size_t size_;
  char* bytes_;
};

#if defined(__linux__)

TBlockBuffer::TBlockBuffer(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
  void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<char*>(at);
}

TBlockBuffer::~TBlockBuffer() {
  munmap(bytes_, size_);
}

void TBlockBuffer::Grow(std::size_t) {
  void* at = mremap(bytes_, size_, size_ * 2, MREMAP_MAYMOVE);
  if (at == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<char*>(at);
  size_ *= 2;
  if (size_ >= (std::size_t{4} << 20)) madvise(bytes_, size_, MADV_HUGEPAGE);
}

#else

TBlockBuffer::TBlockBuffer(std::size_t size)
    : size_(std::max<std::size_t>(size, 1)), bytes_(new char[size_]) {}

TBlockBuffer::~TBlockBuffer() {
  delete[] bytes_;
}

void TBlockBuffer::Grow(std::size_t kept) {
  char* bigger = new char[size_ * 2];
  std::memcpy(bigger, bytes_, kept);
  delete[] bytes_;
  bytes_ = bigger;
  size_ *= 2;
}

#endif

/// How feeding a scanner ended.
struct TScanEnd {
  bool ended = false;          // a 0x1A ended the input
  std::exception_ptr failure;  // a read failed; the lines in front of it were scanned
};

/// Reads again, by offset from where the scan started, bytes a long line's row needs.
using TReadAt = std::function<std::size_t(std::int64_t, char*, std::size_t)>;

std::string ReadField(const TLongLine::TFieldPlace& place, const TReadAt& readAt) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(place.size));
  std::vector<char> piece(std::size_t{64} << 10);
  std::int64_t at = place.offset;
  std::int64_t skip = place.skip;
  while (static_cast<std::int64_t>(bytes.size()) < place.size) {
    const std::size_t got = readAt(at, piece.data(), piece.size());
    if (got == 0) break;  // the file has shrunk meanwhile
    for (std::size_t i = 0; i < got && static_cast<std::int64_t>(bytes.size()) < place.size; ++i)
      if (piece[i] == '\r')
        continue;
      else if (skip > 0)
        --skip;
      else
        bytes += piece[i];
    at += static_cast<std::int64_t>(got);
  }
  return bytes;
}

/// How following a long line ended.
struct TLongLineEnd {
  std::size_t consumed = 0;  // bytes of the line and its line feed
  bool ended = false;        // at a 0x1A
  bool atEnd = false;        // at the end of the input
  std::exception_ptr failure;
};

/// Told how far a long line that starts at `from` is known: no line feed in front of `clear`
/// (kGoing), or its line feed at `clear` (kEndsAt), or nothing more (kGone).
enum class TFollowState { kGoing, kEndsAt, kGone };
using TFollowHook = std::function<void(std::int64_t from, std::int64_t clear, TFollowState)>;

/// Follows the line that fills the buffer's first `filled` bytes (no line feed, no 0x1A; it
/// starts at `start`) piece by piece to its end, reading on with `read`, and adds its row. What
/// follows the line is left at the buffer's front, `filled` bytes.
template <class TRead>
TLongLineEnd FollowLongLine(TRead& read, const TReadAt& readAt, const TFollowHook& follow,
                            std::int64_t limit, std::size_t longLine, TBlockBuffer& buffer,
                            std::size_t& filled, std::int64_t start, TBlockScanner& scanner) {
  TLongLine line(AnsiCodePage());
  line.Feed(buffer.Data(), filled, start);
  std::int64_t at = start + static_cast<std::int64_t>(filled);
  TLongLineEnd end;
  bool endsAtLf = false;
  // Only a line that reaches past the limit matters to the ranges behind.
  std::int64_t told = -1;  // what they were last told
  const auto step = std::max<std::int64_t>(static_cast<std::int64_t>(longLine), 4096);
  const auto tell = [&] {
    if (follow && at >= limit && at - told >= step) follow(start, told = at, TFollowState::kGoing);
  };
  tell();
  try {
    for (;;) {
      char* data = buffer.Data();
      // Pieces that stay in the cache while they are searched.
      const std::size_t got = read(data, std::min(buffer.Size(), kDefaultBlock));
      const auto* lf = static_cast<const char*>(std::memchr(data, '\n', got));
      const auto* stop = static_cast<const char*>(std::memchr(data, '\x1A', lf ? lf - data : got));
      const std::size_t piece = stop ? stop - data : lf ? lf - data : got;
      line.Feed(data, piece, at);
      if (got > 0 && !stop && !lf) {
        at += static_cast<std::int64_t>(got);
        tell();
        continue;
      }
      endsAtLf = lf && !stop && told >= 0;
      if (endsAtLf) follow(start, at + static_cast<std::int64_t>(piece), TFollowState::kEndsAt);
      end.ended = stop != nullptr;
      end.atEnd = got == 0;
      const std::size_t lineEnd = piece + (lf && !stop ? 1 : 0);
      end.consumed = static_cast<std::size_t>(at - start) + lineEnd;
      filled = got - lineEnd;
      std::memmove(data, data + lineEnd, filled);
      break;
    }
    if (const int crawler = line.Crawler(); crawler >= 0) {
      std::array<std::string, 3> bytes;
      std::array<std::string_view, 3> fields;
      const auto places = line.Fields();
      for (std::size_t i = 0; i < bytes.size(); ++i)
        fields[i] = bytes[i] = ReadField(places[i], readAt);
      scanner.AddRow(CrawlerNames[static_cast<std::size_t>(crawler)].View(), fields);
    }
  } catch (const EInOutError&) {
    end.failure = std::current_exception();
  }
  if (!endsAtLf && told >= 0) follow(start, 0, TFollowState::kGone);
  return end;
}

/// Feeds `scanner` the lines that `read` delivers, block by block: those that start in front
/// of byte `limit` (counted from the first byte read), each whole. `read(to, size)` returns 0
/// only at the end of the input and throws EInOutError when a read fails. `afterBlock(bytes)`
/// runs after each scanned block of `bytes` bytes and returns false to stop early. Reads stay
/// close to the limit, so that little is read twice by the scan of the next range.
template <class TRead, class TAfterBlock>
TScanEnd ScanLines(TRead&& read, std::int64_t limit, TBlockBuffer& buffer, TBlockScanner& scanner,
                   TAfterBlock&& afterBlock, const TReadAt& readAt = {}, std::size_t longLine = 0,
                   const TFollowHook& follow = {}) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t filled = 0;      // bytes in the buffer
  std::size_t unsearched = 0;  // bytes in front of it hold no LF
  std::int64_t before = 0;     // bytes read in front of the buffer
  std::int64_t slack = 4096;   // read beyond the limit for the line across it, growing
  for (;;) {
    if (filled == buffer.Size()) {
      // A line longer than the buffer. Where it holds a 0x1A, the input ends there.
      char* data = buffer.Data();
      if (std::memchr(data, '\x1A', filled)) {
        scanner.Scan(data, data + filled);
        afterBlock(filled);
        return TScanEnd{true, nullptr};
      }
      if (!readAt || filled < longLine) {
        buffer.Grow(filled);
      } else {
        const TLongLineEnd line =
            FollowLongLine(read, readAt, follow, limit, longLine, buffer, filled, before, scanner);
        if (line.failure) return TScanEnd{false, line.failure};
        if (!afterBlock(line.consumed) || line.ended) return TScanEnd{line.ended, nullptr};
        before += static_cast<std::int64_t>(line.consumed);
        if (line.atEnd || before >= limit) return TScanEnd{};
        unsearched = 0;
        continue;
      }
    }
    std::size_t want = buffer.Size() - filled;
    const std::int64_t ahead = limit - before - static_cast<std::int64_t>(filled);
    if (ahead < static_cast<std::int64_t>(want) - slack) {
      want = std::min(want, static_cast<std::size_t>(std::max<std::int64_t>(ahead, 0) + slack));
    }
    TScanEnd end;
    std::size_t got = 0;
    try {
      got = read(buffer.Data() + filled, want);
      if (ahead <= 0 && got == want) slack = std::min<std::int64_t>(slack * 2, 1 << 30);
    } catch (const EInOutError&) {
      end.failure = std::current_exception();
    }
    char* data = buffer.Data();
    const char* lf = LastLineFeed(data + unsearched, data + filled + got);
    const bool atEnd = got == 0 && !end.failure;
    filled += got;
    unsearched = filled;
    std::size_t whole = atEnd ? filled : lf ? static_cast<std::size_t>(lf - data) + 1 : 0;
    bool last = atEnd;
    // Only lines that start in front of the limit are ours; the one across it is taken whole.
    const std::int64_t limitAt = limit - before;
    if (limitAt <= static_cast<std::int64_t>(whole)) {
      const auto from = static_cast<std::size_t>(limitAt - 1);
      lf = static_cast<const char*>(std::memchr(data + from, '\n', whole - from));
      if (lf) whole = static_cast<std::size_t>(lf - data) + 1;
      last = true;
    }
    if (end.failure) {
      // The text in front of a 0x1A still forms a line, and then no read is missed.
      if (std::memchr(data + whole, '\x1A', filled - whole)) whole = filled;
    }
    if (whole > 0) {
      end.ended = scanner.Scan(data, data + whole) != npos;
      if (!afterBlock(whole) || end.ended) return TScanEnd{end.ended, nullptr};
    }
    if (end.failure || last) return end;
    std::memmove(data, data + whole, filled - whole);
    filled -= whole;
    unsearched = filled;
    before += static_cast<std::int64_t>(whole);
  }
}

/// Fills the visit table from the scanners' rows, in the order given.
class TGridFiller {
 public:
  explicit TGridFiller(TStringGrid& grid) : grid_(grid) {}

  void Append(std::span<const std::string_view> cells, const TStoreRef& store) {
    if (cells.empty()) return;
    if (first_) {
      // The first row takes the place of the blank row.
      for (int col = 0; col < vcCount; ++col)
        grid_.SetCell(col, 0, TText(cells[static_cast<std::size_t>(col)], store));
      cells = cells.subspan(vcCount);
      first_ = false;
    }
    grid_.AppendRows(cells, store);
  }

 private:
  TStringGrid& grid_;
  bool first_ = true;
};

/// Calls the progress hook when a period has passed since the last call.
class TProgressClock {
 public:
  TProgressClock(const TImportProgress& hook, std::int64_t total) : hook_(hook), total_(total) {}
  void Tick(std::int64_t done) {
    if (!hook_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kProgressPeriod) return;
    last_ = now;
    hook_(done, total_);
  }

 private:
  const TImportProgress& hook_;
  std::int64_t total_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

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
    clock.Tick(done);
    return true;
  };
  const TScanEnd end =
      ScanLines(read, std::numeric_limits<std::int64_t>::max(), buffer, scanner, afterBlock);
  if (end.failure) std::rethrow_exception(end.failure);
}

}  // namespace

int RunnableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

namespace {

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
  /// Appends the next range's rows; false when the input ends with them.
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
          });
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
