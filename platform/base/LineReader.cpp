/*
 * Cuts lines out of a buffer that is refilled from the byte source. Unread data lies between
 * begin_ and end_, and a refill moves it to the front, so a returned line may be overwritten by
 * the next Eof or ReadLine.
 */
#include "LineReader.h"

#include <algorithm>
#include <cstring>

namespace vemblow {

// A block size of 0 is raised to 1, since doubling an empty buffer in Fill would never make room.
TLineReader::TLineReader(TByteSource& source, std::size_t blockSize)
    : source_(source), blockSize_(std::max<std::size_t>(blockSize, 1)), buffer_(blockSize_) {}

bool TLineReader::Fill() {
  if (sourceDone_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than the buffer
  const std::size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (got == 0) {
    sourceDone_ = true;
    return false;
  }
  end_ += got;
  bytesRead_ += got;
  return true;
}

bool TLineReader::Eof() {
  if (ended_) return true;
  if (begin_ == end_ && !Fill()) return true;
  if (buffer_[begin_] == '\x1A') ended_ = true;
  return ended_;
}

bool TLineReader::ReadLine(std::string_view& line) {
  line = {};
  if (Eof()) return false;
  std::size_t scanned = begin_;
  const char* stop = nullptr;
  for (;;) {
    const char* from = buffer_.data() + scanned;
    const std::size_t n = end_ - scanned;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', n));
    // Searching only up to the line feed lets the earlier of the two bytes win and avoids scanning
    // the whole block for each line.
    const char* sub = static_cast<const char*>(std::memchr(from, '\x1A', lf ? lf - from : n));
    stop = sub ? sub : lf;
    if (stop) break;
    scanned = end_ - begin_;  // offsets survive the move to the front in Fill
    if (!Fill()) break;
    scanned += begin_;
  }
  // Pointers are taken only now, because Fill may have moved or reallocated the buffer.
  const char* first = buffer_.data() + begin_;
  const char* last = stop ? stop : buffer_.data() + end_;
  std::string_view raw(first, static_cast<std::size_t>(last - first));
  if (stop && *stop == '\x1A') {
    ended_ = true;
    begin_ = end_;
  } else {
    begin_ = static_cast<std::size_t>(last - buffer_.data()) + (stop ? 1 : 0);
  }
  if (raw.find('\r') == std::string_view::npos) {
    line = raw;
  } else {
    scratch_.clear();
    for (char ch : raw)
      if (ch != '\r') scratch_ += ch;
    line = scratch_;
  }
  return true;
}

}  // namespace vemblow
