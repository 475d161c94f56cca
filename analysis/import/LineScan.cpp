#include "LineScan.h"

#include <algorithm>
#include <cstring>

#include "LongLine.h"
#include "platform/base/ByteSearch.h"
#include "platform/base/InOutError.h"

namespace vemblow {

TWholeLines::TWholeLines(const TLineInput& input, TBlockBuffer& buffer, TBlockScanner& scanner)
    : input_(input), buffer_(buffer), scanner_(scanner) {}

void TWholeLines::Carry(std::string_view bytes, std::int64_t at) {
  while (buffer_.Size() <= bytes.size()) buffer_.Grow(0);
  std::memcpy(buffer_.Data(), bytes.data(), bytes.size());
  filled_ = bytes.size();
  before_ = at;
}

std::size_t TWholeLines::Read() {
  if (filled_ == buffer_.Size()) {
    if (whole_ == 0) {
      // A line longer than the buffer. Where it holds a 0x1A, the input ends in it: the scan
      // finds where.
      if (std::memchr(Data(), '\x1A', filled_)) {
        whole_ = filled_;
        last_ = true;
        return 0;
      }
      const bool canReadAt = input_.canReadAt ? input_.canReadAt() : bool(input_.readAt);
      if (filled_ >= input_.longLine && canReadAt) return Follow();
    }
    buffer_.Grow(filled_);
  }
  std::size_t want = buffer_.Size() - filled_;
  if (input_.readSize > 0) want = std::min(want, input_.readSize);
  const std::int64_t ahead = input_.limit - before_ - static_cast<std::int64_t>(filled_);
  if (ahead < static_cast<std::int64_t>(want) - slack_)
    want = std::min(want, static_cast<std::size_t>(std::max<std::int64_t>(ahead, 0) + slack_));
  std::size_t got = 0;
  try {
    got = input_.read(buffer_.Data() + filled_, want);
    if (ahead <= 0 && got == want) slack_ = std::min<std::int64_t>(slack_ * 2, 1 << 30);
  } catch (const EInOutError&) {
    end_.failure = std::current_exception();
    last_ = true;
  }
  const std::size_t from = filled_;
  filled_ += got;
  if (got == 0 && !end_.failure) {
    // The input's end: its last line counts without a line feed.
    whole_ = filled_;
    last_ = true;
    FindWhole(filled_);
  } else {
    FindWhole(from);
  }
  // The text in front of a 0x1A still forms a line, and then no read is missed.
  if (end_.failure && std::memchr(Data() + whole_, '\x1A', filled_ - whole_)) whole_ = filled_;
  return 0;
}

std::size_t TWholeLines::Follow() {
  const TLongLineEnd line = FollowLongLine(input_, buffer_, filled_, before_, scanner_);
  whole_ = 0;
  if (line.failure || line.ended) {
    end_ = TScanEnd{line.ended, line.failure};
    filled_ = 0;
    last_ = true;
    return line.failure ? 0 : line.consumed;
  }
  before_ += static_cast<std::int64_t>(line.consumed);
  // What follows the line is at the buffer's front; past the limit it is not ours.
  if (line.atEnd || before_ >= input_.limit)
    last_ = true;
  else
    FindWhole(0);
  return line.consumed;
}

void TWholeLines::FindWhole(std::size_t from) {
  char* data = buffer_.Data();
  if (const char* lf = FindLastByte(data + from, data + filled_, '\n'))
    whole_ = static_cast<std::size_t>(lf - data) + 1;
  // Only lines that start in front of the limit are ours; the one across it is taken whole.
  const std::int64_t limitAt = input_.limit - before_;
  if (limitAt > static_cast<std::int64_t>(whole_)) return;
  const auto first = static_cast<std::size_t>(limitAt - 1);
  if (const void* lf = std::memchr(data + first, '\n', whole_ - first))
    whole_ = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
  last_ = true;
}

void TWholeLines::Drop() {
  std::memmove(buffer_.Data(), buffer_.Data() + whole_, filled_ - whole_);
  filled_ -= whole_;
  before_ += static_cast<std::int64_t>(whole_);
  whole_ = 0;
}

TScanEnd ScanLines(const TLineInput& input, TBlockBuffer& buffer, TBlockScanner& scanner) {
  TWholeLines lines(input, buffer, scanner);
  for (;;) {
    if (const std::size_t followed = lines.Read(); followed > 0 && !input.afterBlock(followed))
      return TScanEnd{lines.End().ended, nullptr};
    if (const std::size_t whole = lines.Whole(); whole > 0) {
      const bool ended = scanner.Scan(lines.Data(), lines.Data() + whole) != std::string_view::npos;
      if (!input.afterBlock(whole) || ended) return TScanEnd{ended, nullptr};
    }
    if (lines.Last()) return lines.End();
    lines.Drop();
  }
}

}  // namespace vemblow
