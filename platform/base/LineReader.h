#pragma once
// The text-file reader's line rules over any byte source.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ByteSource.h"

namespace vemblow {

/// Reads lines from a byte source in large blocks:
/// - a line ends at a line feed, which is not part of it; every carriage return is dropped;
/// - the input ends at the end of the source or at the first 0x1A byte, wherever it stands; the
///   text in front of it on its line still forms a line, nothing behind it is read;
/// - a last line without a line feed is read like any other; a line may be of any length.
class TLineReader {
 public:
  static constexpr std::size_t kDefaultBlock = std::size_t{1} << 20;

  explicit TLineReader(TByteSource& source, std::size_t blockSize = kDefaultBlock);

  /// True at the end of the input, that is when no further line can be read.
  bool Eof();
  /// The next line, valid until the next call; false (and `line` empty) at the end of the input.
  /// Read failures of the source propagate as EInOutError.
  bool ReadLine(std::string_view& line);
  /// Bytes taken from the source so far.
  std::size_t BytesRead() const noexcept { return bytesRead_; }

 private:
  bool Fill();

  TByteSource& source_;
  std::size_t blockSize_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // start of unread data in buffer_
  std::size_t end_ = 0;    // end of valid data in buffer_
  bool sourceDone_ = false;
  bool ended_ = false;  // 0x1A met
  std::size_t bytesRead_ = 0;
  std::string scratch_;  // a line with carriage returns removed
};

}  // namespace vemblow
