#include "ReadStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "LineScan.h"
#include "platform/base/ByteSearch.h"

namespace vemblow {

bool TSecondReading::CanRead() {
  if (!again_ && !none_) {
    again_ = source_.ReadAgain();
    none_ = again_ == nullptr;
  }
  return again_ != nullptr;
}

std::size_t TSecondReading::ReadAt(std::int64_t offset, char* to, std::size_t size) {
  if (offset < at_) {  // behind the second reading: it starts over
    again_ = source_.ReadAgain();
    at_ = 0;
  }
  if (!again_) return 0;
  while (at_ < offset) {  // bytes in between are read into `to` and dropped
    const std::size_t got = again_->Read(to, static_cast<std::size_t>(std::min<std::int64_t>(
                                                 static_cast<std::int64_t>(size), offset - at_)));
    if (got == 0) return 0;
    at_ += static_cast<std::int64_t>(got);
  }
  const std::size_t got = again_->Read(to, size);
  at_ += static_cast<std::int64_t>(got);
  return got;
}

bool TReadTurns::Wait(std::size_t part) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || static_cast<int>(part) <= readers_; });
  return !closed_;
}

void TReadTurns::Learn(std::chrono::steady_clock::duration read,
                       std::chrono::steady_clock::duration scan) {
  // Blocks are read one at a time: while one thread reads a block, the scans of those before
  // it go on, so 1 + scan / read threads keep up with the reading, and one more absorbs the
  // unevenness. More would only spread the blocks over more caches and wake-ups.
  using Seconds = std::chrono::duration<double>;
  constexpr double kWeight = 1.0 / 8;  // of the last block in the means
  bool grew = false;
  {
    std::lock_guard lock(mutex_);
    const double r = Seconds(read).count();
    const double s = Seconds(scan).count();
    meanRead_ = meanRead_ == 0 ? r : meanRead_ + kWeight * (r - meanRead_);
    meanScan_ = meanScan_ == 0 ? s : meanScan_ + kWeight * (s - meanScan_);
    const double keepUp = meanRead_ > 0 ? 2 + std::ceil(meanScan_ / meanRead_) : threads_;
    const int readers = static_cast<int>(std::clamp<double>(keepUp, 2, std::max(threads_, 2)));
    grew = readers > readers_;
    readers_ = readers;
  }
  if (grew) changed_.notify_all();
}

void TReadTurns::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

TReadStage::TReadStage(TByteSource& source, std::size_t readSize, std::size_t blockOfLines,
                       std::size_t longLine, int threads, std::atomic<std::int64_t>& bytesDone)
    : source_(source),
      blockOfLines_(blockOfLines),
      bytesDone_(bytesDone),
      turns_(threads),
      again_(source) {
  input_.read = [this](char* to, std::size_t size) {
    const std::size_t got = source_.Read(to, size);
    CountRead(got);
    return got;
  };
  input_.limit = std::numeric_limits<std::int64_t>::max();
  input_.readSize = readSize;
  // A line longer than longLine is followed piece by piece where the source can be read again
  // for its row's fields, else held whole.
  input_.readAt = [this](std::int64_t offset, char* to, std::size_t size) {
    return again_.ReadAt(offset, to, size);
  };
  input_.canReadAt = [this] { return again_.CanRead(); };
  input_.longLine = longLine;
}

std::optional<TReadStage::TLineBlock> TReadStage::Read(TWait wait, const TTake& take) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (wait == TWait::kWait)
    lock.lock();
  else if (!lock.try_lock())
    return std::nullopt;
  if (allRead_) return std::nullopt;
  const std::optional<TReadTo> to = take();
  if (!to) return std::nullopt;
  if (!to->buffer) return TLineBlock{};
  const auto began = std::chrono::steady_clock::now();
  TLineBlock block;
  try {
    block = ReadBlock(*to);
  } catch (...) {
    block.end.failure = std::current_exception();  // std::bad_alloc: the rows do not matter
  }
  lock.unlock();
  block.readTime = std::chrono::steady_clock::now() - began;
  if (block.last) turns_.Close();  // no block is left for the waiting parts
  return block;
}

TReadStage::TLineBlock TReadStage::ReadBlock(const TReadTo& to) {
  if (std::optional<TLineBlock> lent = LendBlock(to)) return *lent;
  // At least a block, and on to the end of a line.
  TWholeLines lines(input_, *to.buffer, *to.scanner);
  lines.Carry(carry_, readBytes_ - static_cast<std::int64_t>(carry_.size()));
  carry_.clear();
  while (!lines.Last() && (lines.Whole() == 0 || lines.Filled() < blockOfLines_)) lines.Read();
  TLineBlock block;
  block.whole = lines.Whole();
  block.end = lines.End();
  block.last = allRead_ = lines.Last();
  if (!block.last) carry_.assign(lines.Data() + block.whole, lines.Filled() - block.whole);
  return block;
}

std::optional<TReadStage::TLineBlock> TReadStage::LendBlock(const TReadTo& to) {
  // A decoder's block, read in place rather than copied to the buffer: the copy would cost
  // about a tenth of the import's time.
  const std::string_view text = source_.Peek();
  if (text.empty()) return std::nullopt;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const auto* const firstLf = static_cast<const char*>(std::memchr(begin, '\n', text.size()));
  if (!firstLf) return std::nullopt;
  const auto front = static_cast<std::size_t>(firstLf + 1 - begin);
  // A line across the front as long as a long line is left to the reading that follows it.
  if (carry_.size() + front > std::min(to.buffer->Size(), input_.longLine)) return std::nullopt;
  const char* const lastLf = FindLastByte(firstLf, end, '\n');
  std::memcpy(to.buffer->Data(), carry_.data(), carry_.size());
  std::memcpy(to.buffer->Data() + carry_.size(), begin, front);
  TLineBlock block;
  block.whole = carry_.size() + front;
  block.lent = std::string_view(firstLf + 1, static_cast<std::size_t>(lastLf - firstLf));
  block.lentToken = source_.Lend();
  carry_.assign(lastLf + 1, end);
  CountRead(text.size());
  return block;
}

void TReadStage::CountRead(std::size_t bytes) {
  readBytes_ += static_cast<std::int64_t>(bytes);
  const std::int64_t consumed = source_.Consumed();
  bytesDone_.store(consumed >= 0 ? consumed : readBytes_, std::memory_order_relaxed);
}

}  // namespace vemblow
