#pragma once
// The reader of whole lines that both of the import's read paths share, and ScanLines, which
// feeds a block scanner the lines of one range with it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "BlockScan.h"
#include "LineInput.h"
#include "platform/base/BlockBuffer.h"

namespace vemblow {

/// Reads `input` into a buffer block by block and tells which of the bytes read form whole
/// lines, the line-end rules applied once for every read path:
/// - a line ends at a line feed, and the last line of the input counts without one;
/// - a line that fills the buffer and holds a 0x1A ends the input in that line;
/// - the text in front of a 0x1A that stands in front of a failed read forms a line;
/// - a line longer than `input.longLine` that fills the buffer is followed piece by piece
///   (FollowLongLine: its row goes to the scanner at once) where `input.readAt` can be had,
///   else the buffer grows to hold it whole;
/// - only lines that start in front of `input.limit` are handed out.
/// The caller scans [Data(), Data() + Whole()) and then drops those bytes, or reads on first to
/// gather more lines; either way the lines come out in input order.
class TWholeLines {
 public:
  TWholeLines(const TLineInput& input, TBlockBuffer& buffer, TBlockScanner& scanner);

  /// Puts the bytes left behind the last whole line of an earlier reading at the buffer's front,
  /// before the first Read: `bytes` hold no line feed and stand at `at` in the input.
  void Carry(std::string_view bytes, std::int64_t at);

  /// Reads once more, or follows the long line that fills the buffer. Returns the bytes of a
  /// line followed (its row is with the scanner already), else 0. Not called once Last().
  std::size_t Read();

  /// Drops the whole lines at the buffer's front, once scanned.
  void Drop();

  const char* Data() noexcept { return buffer_.Data(); }
  std::size_t Whole() const noexcept { return whole_; }
  std::size_t Filled() const noexcept { return filled_; }
  /// Nothing more is read: the input's end, a 0x1A, a failed read or the limit was met.
  bool Last() const noexcept { return last_; }
  /// A 0x1A met in a followed line (its row is in; no line of the buffer is to be scanned) or a
  /// failed read (the whole lines in front of it still are).
  const TScanEnd& End() const noexcept { return end_; }

 private:
  std::size_t Follow();
  /// Finds the last line feed in [from, filled_) and, with the limit, the lines that are ours.
  void FindWhole(std::size_t from);

  const TLineInput& input_;
  TBlockBuffer& buffer_;
  TBlockScanner& scanner_;
  /// Bytes read into the buffer and not dropped: filled_ <= buffer_.Size().
  std::size_t filled_ = 0;
  /// Bytes of whole lines at the buffer's front: whole_ <= filled_, and [whole_, filled_) holds
  /// no line feed. whole_ is 0 or right after a line feed, except where the last line counts
  /// without one (the input's end, a 0x1A, a failed read): then whole_ == filled_ and last_.
  std::size_t whole_ = 0;
  /// Bytes of the input in front of the buffer's first byte; below input_.limit while !last_.
  std::int64_t before_ = 0;
  /// How far beyond the limit a read may reach for the line across it; doubles while that line
  /// goes on, so that reads near the limit stay small but a long line costs few of them.
  std::int64_t slack_ = 4096;
  /// Set once nothing more is to be read; never unset.
  bool last_ = false;
  /// Set with last_ where a followed line met a 0x1A or a read failed.
  TScanEnd end_;
};

/// Feeds `scanner` the lines that `input.read` delivers, block by block, each whole: those that
/// start in front of `input.limit`.
TScanEnd ScanLines(const TLineInput& input, TBlockBuffer& buffer, TBlockScanner& scanner);

}  // namespace vemblow
