#pragma once
// Feeds a block scanner whole lines read block by block, following a line too long to hold
// piece by piece where the source can be read again by offset.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

#include "BlockScan.h"
#include "platform/base/BlockBuffer.h"

namespace vemblow {

/// Bytes per read unless tuned otherwise.
inline constexpr std::size_t kReadSize = std::size_t{512} << 10;

/// How feeding a scanner ended.
struct TScanEnd {
  bool ended = false;          // a 0x1A ended the input
  std::exception_ptr failure;  // a read failed; the lines in front of it were scanned
};

/// Reads again, by offset from where the scan started, bytes a long line's row needs.
using TReadAt = std::function<std::size_t(std::int64_t, char*, std::size_t)>;

/// Told how far a long line that starts at `from` is known to reach: no line feed in front of
/// `clear` (kGoing), or its line feed at `clear` (kEndsAt), or nothing more (kGone).
enum class TLineReach { kGoing, kEndsAt, kGone };
using TTellReach = std::function<void(std::int64_t from, std::int64_t clear, TLineReach)>;

/// Moves the point that TReadOn reads on from to an offset from where the scan started.
using TSeek = std::function<void(std::int64_t offset)>;
/// Reads on, to `to`, at most `size` bytes; 0 only at the end of the input; throws EInOutError
/// when a read fails.
using TReadOn = std::function<std::size_t(char* to, std::size_t size)>;
/// Told of each scanned block's bytes; false stops the scan.
using TAfterBlock = std::function<bool(std::size_t bytes)>;

/// Where ScanLines reads its lines and whom it tells of them. `read` and `afterBlock` are
/// needed; the rest only where the input can be read again by offset.
struct TLineInput {
  TReadOn read;
  /// The lines fed are those that start in front of this byte (counted from the first byte
  /// read). Reads stay close to it, so that little is read twice by the scan of the next range.
  std::int64_t limit = 0;
  /// Runs after each scanned block of `bytes` bytes; false stops the scan early.
  TAfterBlock afterBlock;
  /// With it, a line longer than `longLine` is followed piece by piece instead of held whole.
  TReadAt readAt;
  std::size_t longLine = 0;
  /// Told how far a followed line reaches past the limit, for the ranges behind it.
  TTellReach tellReach;
  /// With it, a long line is followed on several threads.
  TSeek seek;
};

/// How following a long line ended.
struct TLongLineEnd {
  std::size_t consumed = 0;  // bytes of the line and its line feed
  bool ended = false;        // at a 0x1A
  bool atEnd = false;        // at the end of the input
  std::exception_ptr failure;
};

/// Follows the line that fills the buffer's first `filled` bytes (no line feed, no 0x1A; it
/// starts at `start`) piece by piece to its end, reading on with `input.read`, and adds its
/// row, whose fields are read again with `input.readAt` in one pass front to back. What comes
/// after the line is left at the buffer's front, `filled` bytes. `input.limit`,
/// `input.tellReach` and `input.seek` as for ScanLines; `afterBlock` is not used.
TLongLineEnd FollowLongLine(const TLineInput& input, TBlockBuffer& buffer, std::size_t& filled,
                            std::int64_t start, TBlockScanner& scanner);

/// Feeds `scanner` the lines that `input.read` delivers, block by block, each whole: those that
/// start in front of `input.limit`.
TScanEnd ScanLines(const TLineInput& input, TBlockBuffer& buffer, TBlockScanner& scanner);

}  // namespace vemblow
