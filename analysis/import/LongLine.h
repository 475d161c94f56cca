#pragma once
// A line too long to hold, followed piece by piece: what it holds (TLongLine) and how it is
// read to its end (FollowLongLine).

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "BlockScan.h"
#include "LineInput.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/Fields.h"
#include "platform/base/BlockBuffer.h"

namespace vemblow {

/// Follows one line through its pieces with the results MatchCrawler and CutFields give on the
/// whole line, while holding only a piece: it keeps the first counting place of each token and
/// marker (the zero-byte and lead-byte rules of FindText applied across pieces) and where the
/// pieces started, so that the fields' bytes can be read again from the source at the end.
class TLongLine {
 public:
  explicit TLongLine(const TCodePage& page) : page_(page) { found_.fill(-1); }

  /// Starts over with pieces that come after those of `before`, keeping the memory taken so far.
  /// Only what `before` still looks for is looked for: what Append would take.
  void ResetAfter(const TLongLine& before);

  /// Takes the line's next bytes, which hold no line feed and no 0x1A; `offset` is where
  /// data[0] stands in the source. Carriage returns are dropped, as the line reader does.
  void Feed(const char* data, std::size_t size, std::int64_t offset);

  /// Takes what `next` was fed: pieces that come directly after this line's, fed to a
  /// TLongLine of their own (on another thread, say). Only in a single-byte code page, where a
  /// place's counting does not depend on the bytes in front of it.
  void Append(const TLongLine& next);

  /// The index in CrawlerNames of the first crawler that occurs in the line, or -1.
  int Crawler() const;

  /// Where a field's bytes stand: read the source from `offset` on, drop carriage returns,
  /// skip `skip` bytes and take `size`.
  struct TFieldPlace {
    std::int64_t offset = 0;
    std::int64_t skip = 0;
    std::int64_t size = 0;
  };
  /// The time, address and page fields, as CutFields cuts them, then the bytes that tell the
  /// status (StatusFrom).
  std::array<TFieldPlace, 4> Fields() const;

 private:
  static constexpr std::size_t kNeedles = kCrawlerCount + mkCount;  // tokens, then markers

  /// Feed for bytes without carriage returns in a single-byte code page: searched where they
  /// stand, without a copy.
  void FeedPlain(const char* data, std::size_t size, std::int64_t offset);
  bool IsTrailPlace(std::size_t at) const;
  void Search(std::size_t carried, std::size_t end);
  TFieldPlace Place(const TFieldCut& field) const;

  const TCodePage& page_;
  std::int64_t length_ = 0;   // bytes of the line without carriage returns so far
  std::string window_;        // the last bytes of the line before the piece, then the piece
  std::string head_;          // the line's first bytes, up to kCarry and in front of a zero byte
  std::int64_t leadRun_ = 0;  // lead bytes in an unbroken run directly in front of window_
  bool zero_ = false;         // a zero byte was met: no place after it counts
  // First counting place (from 0), -1 for none, kUnwanted where no place is looked for.
  static constexpr std::int64_t kUnwanted = -2;
  std::array<std::int64_t, kNeedles> found_;
  struct TAnchor {
    std::int64_t place;   // in the line without carriage returns
    std::int64_t offset;  // in the source
  };
  std::vector<TAnchor> anchors_;  // where each piece started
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

}  // namespace vemblow
