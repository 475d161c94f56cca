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

/// Told how far a long line that starts at `from` is known: no line feed in front of `clear`
/// (kGoing), or its line feed at `clear` (kEndsAt), or nothing more (kGone).
enum class TFollowState { kGoing, kEndsAt, kGone };
using TFollowHook = std::function<void(std::int64_t from, std::int64_t clear, TFollowState)>;

/// Moves the point that TReadOn reads on from to an offset from where the scan started.
using TSeek = std::function<void(std::int64_t offset)>;
/// Reads on, to `to`, at most `size` bytes; 0 only at the end of the input; throws EInOutError
/// when a read fails.
using TReadOn = std::function<std::size_t(char* to, std::size_t size)>;
/// Told of each scanned block's bytes; false stops the scan.
using TAfterBlock = std::function<bool(std::size_t bytes)>;

/// Feeds `scanner` the lines that `read` delivers, block by block: those that start in front
/// of byte `limit` (counted from the first byte read), each whole. `read(to, size)` returns 0
/// only at the end of the input and throws EInOutError when a read fails. `afterBlock(bytes)`
/// runs after each scanned block of `bytes` bytes and returns false to stop early. Reads stay
/// close to the limit, so that little is read twice by the scan of the next range. With `seek`,
/// a long line is followed on several threads.
TScanEnd ScanLines(const TReadOn& read, std::int64_t limit, TBlockBuffer& buffer,
                   TBlockScanner& scanner, const TAfterBlock& afterBlock,
                   const TReadAt& readAt = {}, std::size_t longLine = 0,
                   const TFollowHook& follow = {}, const TSeek& seek = {});

}  // namespace vemblow
