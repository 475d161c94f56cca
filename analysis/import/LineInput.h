#pragma once
// Where the import's scans read their lines, and whom they tell of them.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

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
/// Whether `readAt` can be had; asked once a line is long enough to need it.
using TCanReadAt = std::function<bool()>;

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

/// Where the whole-line reader reads its lines and whom it tells of them. `read` is needed;
/// `afterBlock` by ScanLines; the rest only where the input can be read again by offset.
struct TLineInput {
  TReadOn read;
  /// The lines handed out are those that start in front of this byte (counted from the first
  /// byte read). Reads stay close to it, so that little is read twice by the scan of the next
  /// range.
  std::int64_t limit = 0;
  /// Bytes per read at most; 0: as many as the buffer has room for.
  std::size_t readSize = 0;
  /// Runs after each scanned block of `bytes` bytes; false stops the scan early.
  TAfterBlock afterBlock;
  /// With it, a line longer than `longLine` is followed piece by piece instead of held whole.
  TReadAt readAt;
  /// Whether readAt can be used; without it, readAt can be used where it is set.
  TCanReadAt canReadAt;
  std::size_t longLine = 0;
  /// Told how far a followed line reaches past the limit, for the ranges behind it.
  TTellReach tellReach;
  /// With it, a long line is followed on several threads.
  TSeek seek;
};

}  // namespace vemblow
