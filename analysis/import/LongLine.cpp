#include "LongLine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/crawlers/Fields.h"
#include "platform/base/InOutError.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

/// The tokens, then the markers: TLongLine::kNeedles of them.
constexpr std::array<std::string_view, kCrawlerCount + mkCount> kNeedleTexts = [] {
  std::array<std::string_view, kCrawlerCount + mkCount> texts{};
  for (std::size_t k = 0; k < kCrawlerCount; ++k) texts[k] = kCrawlerTokens[k];
  for (std::size_t k = 0; k < mkCount; ++k) texts[kCrawlerCount + k] = kMarkerTexts[k];
  return texts;
}();
constexpr std::size_t kFirstMarker = kCrawlerCount;

// A place across two pieces is found when the window keeps all but one byte of the longest
// needle from the last piece.
constexpr std::size_t kCarry =
    std::ranges::max_element(kNeedleTexts, {}, &std::string_view::size)->size() - 1;

}  // namespace

void TLongLine::ResetAfter(const TLongLine& before) {
  length_ = 0;
  window_.clear();
  head_.clear();
  leadRun_ = 0;
  zero_ = before.zero_;
  for (std::size_t k = 0; k < kNeedles; ++k) found_[k] = before.found_[k] < 0 ? -1 : kUnwanted;
  anchors_.clear();
}

void TLongLine::Feed(const char* data, std::size_t size, std::int64_t offset) {
  if (!page_.IsDoubleByte() && !std::memchr(data, '\r', size)) return FeedPlain(data, size, offset);
  anchors_.push_back({length_, offset});
  const std::size_t carried = window_.size();
  window_.reserve(carried + size);
  for (const char* p = data; p != data + size;) {
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', data + size - p));
    const char* stop = cr ? cr : data + size;
    window_.append(p, stop);
    p = cr ? cr + 1 : stop;
  }
  if (!zero_) {
    const std::size_t zero = window_.find('\0', carried);
    const std::size_t end = zero == std::string::npos ? window_.size() : zero;
    Search(carried, end);
    zero_ = zero != std::string::npos;
    if (head_.size() < kCarry)
      head_.append(window_, carried, std::min(kCarry - head_.size(), end - carried));
  }
  length_ += static_cast<std::int64_t>(window_.size() - carried);
  // Keep the last bytes, and the lead bytes in front of them, for the next piece.
  const std::size_t cut = window_.size() - std::min(kCarry, window_.size());
  if (page_.IsDoubleByte()) {
    std::size_t at = cut;
    while (at > 0 && page_.IsLeadByte(static_cast<unsigned char>(window_[at - 1]))) --at;
    leadRun_ = static_cast<std::int64_t>(cut - at) + (at == 0 ? leadRun_ : 0);
  }
  window_.erase(0, cut);
}

void TLongLine::FeedPlain(const char* data, std::size_t size, std::int64_t offset) {
  anchors_.push_back({length_, offset});
  const std::string_view piece(data, size);
  if (!zero_) {
    const std::size_t zero = piece.find('\0');
    const std::string_view text = piece.substr(0, zero);
    if (head_.size() < kCarry) head_.append(text.substr(0, kCarry - head_.size()));
    // A place that begins in the kept bytes comes before those in the piece; one wholly in the
    // kept bytes would have been found already.
    const std::string joined = window_ + std::string(text.substr(0, kCarry));
    const std::size_t carried = window_.size();
    for (std::size_t k = 0; k < kNeedles; ++k) {
      if (found_[k] != -1) continue;
      const std::size_t at = joined.find(kNeedleTexts[k]);
      if (at < carried)
        found_[k] = length_ - static_cast<std::int64_t>(carried - at);
      else if (const std::size_t in = text.find(kNeedleTexts[k]); in != std::string_view::npos)
        found_[k] = length_ + static_cast<std::int64_t>(in);
    }
    zero_ = zero != std::string_view::npos;
  }
  length_ += static_cast<std::int64_t>(size);
  window_.append(piece.substr(size - std::min(kCarry, size)));
  window_.erase(0, window_.size() - std::min(kCarry, window_.size()));
}

bool TLongLine::IsTrailPlace(std::size_t at) const {
  if (!page_.IsDoubleByte()) return false;
  std::size_t from = at;
  while (from > 0 && page_.IsLeadByte(static_cast<unsigned char>(window_[from - 1]))) --from;
  const std::int64_t run = static_cast<std::int64_t>(at - from) + (from == 0 ? leadRun_ : 0);
  return run % 2 == 1;
}

void TLongLine::Search(std::size_t carried, std::size_t end) {
  const std::string_view text(window_.data(), end);
  const std::int64_t windowPlace = length_ - static_cast<std::int64_t>(carried);
  for (std::size_t k = 0; k < kNeedles; ++k) {
    if (found_[k] != -1) continue;
    const std::string_view needle = kNeedleTexts[k];
    // Places that end inside the carried bytes were looked at with the last piece.
    std::size_t at = carried + 1 > needle.size() ? carried + 1 - needle.size() : 0;
    for (at = text.find(needle, at); at != std::string_view::npos; at = text.find(needle, at + 1))
      if (!IsTrailPlace(at)) {
        found_[k] = windowPlace + static_cast<std::int64_t>(at);
        break;
      }
  }
}

void TLongLine::Append(const TLongLine& next) {
  const std::int64_t base = length_;
  if (!zero_) {
    // A place that begins in the kept bytes and ends in next's first bytes comes before any of
    // next's own; one wholly in the kept bytes would have been found already.
    const std::string text = window_ + next.head_;
    const std::size_t carried = window_.size();
    for (std::size_t k = 0; k < kNeedles; ++k) {
      if (found_[k] >= 0) continue;
      const std::size_t at = text.find(kNeedleTexts[k]);
      if (at < carried)
        found_[k] = base - static_cast<std::int64_t>(carried - at);
      else if (next.found_[k] >= 0)
        found_[k] = base + next.found_[k];
    }
    zero_ = next.zero_;
  }
  for (const TAnchor& anchor : next.anchors_)
    anchors_.push_back({base + anchor.place, anchor.offset});
  length_ += next.length_;
  window_ += next.window_;
  window_.erase(0, window_.size() - std::min(kCarry, window_.size()));
}

int TLongLine::Crawler() const {
  for (std::size_t k = 0; k < kCrawlerCount; ++k)
    if (found_[k] >= 0) return static_cast<int>(k);
  return -1;
}

TLongLine::TFieldPlace TLongLine::Place(const TFieldCut& field) const {
  const TClampedCut cut = ClampCut(length_, field.start, field.count);
  if (cut.size == 0) return {};
  const auto anchor = std::prev(
      std::upper_bound(anchors_.begin(), anchors_.end(), cut.from,
                       [](std::int64_t value, const TAnchor& a) { return value < a.place; }));
  return {anchor->offset, cut.from - anchor->place, cut.size};
}

std::array<TLongLine::TFieldPlace, 4> TLongLine::Fields() const {
  TMarkerPlaces at{};
  for (std::size_t k = 0; k < mkCount; ++k) at[k] = found_[kFirstMarker + k] + 1;
  const std::array<TFieldCut, 3> cuts = FieldCuts(at);
  return {Place(cuts[0]), Place(cuts[1]), Place(cuts[2]), Place(StatusCut(at))};
}

// Following a long line to its end: its pieces read on, on several threads where they can be.

namespace {

/// The fields' bytes, read in one pass front to back: the offsets `readAt` is asked for never
/// go back, so a source that can only read on (a stream decoded again) reads each byte once.
/// Bytes between the fields are skipped by offset.
std::array<std::string, 4> ReadFields(const std::array<TLongLine::TFieldPlace, 4>& places,
                                      const TReadAt& readAt) {
  std::array<std::string, 4> bytes;
  std::array<std::int64_t, 4> skip{};
  for (std::size_t f = 0; f < places.size(); ++f) {
    bytes[f].reserve(static_cast<std::size_t>(places[f].size));
    skip[f] = places[f].skip;
  }
  std::vector<char> piece(std::size_t{64} << 10);
  std::int64_t at = 0;  // where reading has got
  for (;;) {
    // Read on from the earliest byte a field still wants.
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (std::size_t f = 0; f < places.size(); ++f)
      if (static_cast<std::int64_t>(bytes[f].size()) < places[f].size)
        next = std::min(next, std::max(places[f].offset, at));
    if (next == std::numeric_limits<std::int64_t>::max()) break;
    at = next;
    const std::size_t got = readAt(at, piece.data(), piece.size());
    if (got == 0) break;  // the file has shrunk meanwhile
    for (std::size_t f = 0; f < places.size(); ++f) {
      std::string& field = bytes[f];
      const auto size = static_cast<std::size_t>(places[f].size);
      const std::int64_t from = places[f].offset - at;
      if (field.size() >= size || from >= static_cast<std::int64_t>(got)) continue;
      for (auto i = static_cast<std::size_t>(std::max<std::int64_t>(from, 0));
           i < got && field.size() < size; ++i)
        if (piece[i] == '\r')
          continue;
        else if (skip[f] > 0)
          --skip[f];
        else
          field += piece[i];
    }
    at += static_cast<std::int64_t>(got);
  }
  return bytes;
}

/// A piece of a long line read and followed on a thread of its own.
struct TPiece {
  std::unique_ptr<char[]> bytes;
  TLongLine line{AnsiCodePage()};  // reused, so that its memory is faulted in once
  bool clean = false;              // full, with no line feed, no 0x1A and no failed read
};

// A piece is read and searched in parts that stay in the nearest caches while they are searched:
// small parts follow a line measurably faster than large ones.
constexpr std::size_t kPiecePart = std::size_t{32} << 10;

/// Reads `size` bytes at `offset` and follows them in the piece when they hold no line feed
/// and no 0x1A; anything else leaves the piece unclean, for the sequential path to deal with.
void FollowPiece(TPiece& piece, const TReadAt& readAt, std::int64_t offset, std::size_t size,
                 const TLongLine& before) {
  piece.clean = false;
  piece.line.ResetAfter(before);
  try {
    char* data = piece.bytes.get();
    for (std::size_t done = 0; done < size;) {
      const std::size_t want = std::min(kPiecePart, size - done);
      const auto at = offset + static_cast<std::int64_t>(done);
      std::size_t got = 0;
      for (std::size_t n = 1; got < want && n > 0; got += n)
        n = readAt(at + static_cast<std::int64_t>(got), data + got, want - got);
      if (got < want || std::memchr(data, '\n', got) || std::memchr(data, '\x1A', got)) return;
      piece.line.Feed(data, got, at);
      done += got;
    }
    piece.clean = true;
  } catch (...) {
    // Read again on the sequential path, which reports a failure.
  }
}

/// Reads and follows the pieces of a long line that start at `at` on several threads, and
/// appends to `line` those that are clean, in order; returns the bytes appended.
class TPieceBatch {
 public:
  TPieceBatch(std::size_t pieceSize, std::size_t count) : size_(pieceSize), pieces_(count) {
    for (TPiece& piece : pieces_) piece.bytes.reset(new char[std::min(size_, kPiecePart)]);
  }

  std::int64_t Follow(const TReadAt& readAt, std::int64_t at, TLongLine& line) {
    RunInParts(pieces_.size(), [&](std::size_t i) {
      FollowPiece(pieces_[i], readAt, at + static_cast<std::int64_t>(i * size_), size_, line);
    });
    std::int64_t appended = 0;
    for (const TPiece& piece : pieces_) {
      if (!piece.clean) break;
      line.Append(piece.line);
      appended += static_cast<std::int64_t>(size_);
    }
    return appended;
  }

 private:
  std::size_t size_;
  std::vector<TPiece> pieces_;
};

/// One long line followed to its end (FollowLongLine): where reading has got, what the ranges
/// behind were told, and the batches of pieces that follow it on several threads.
class TLineFollower {
 public:
  TLineFollower(const TLineInput& input, TBlockBuffer& buffer, std::size_t& filled,
                std::int64_t start);

  TLongLineEnd Follow(TBlockScanner& scanner);

 private:
  void TellReach();
  /// Follows the next batch of pieces where a batch is due; whether any piece was clean.
  bool FollowBatch();
  /// Reads the next piece on the sequential path; false once the line has ended.
  bool ReadPiece();
  /// Ends the line in the piece of `got` bytes read: it holds `piece` bytes of it, then a line
  /// feed, a 0x1A or neither (the end of the input).
  void EndLine(std::size_t got, std::size_t piece, bool atLf, bool atStop);
  void AddRow(TBlockScanner& scanner) const;

  const TLineInput& input_;
  TBlockBuffer& buffer_;
  std::size_t& filled_;
  const std::int64_t start_;
  TLongLine line_{AnsiCodePage()};
  std::int64_t at_;  // where the line's next byte stands in the source
  TLongLineEnd end_;
  bool endsAtLf_ = false;  // the ranges behind were told where the line ends
  // Only a line that reaches past the limit matters to the ranges behind.
  std::int64_t told_ = -1;  // what they were last told
  const std::int64_t step_;
  // In a single-byte code page, a line that has gone on for two pieces is followed by the
  // pool's free threads and this one, a batch of pieces at a time, while the pieces are clean;
  // the first that is not is read on the sequential path. Short lines never pay for a batch.
  std::optional<TPieceBatch> batch_;
  const std::size_t pieces_;
  const std::size_t pieceSize_;
  // The sequential path reads on to there: the line's start, then the unclean piece a batch
  // stopped at.
  std::int64_t sequentialUntil_;
  const bool batches_;
};

TLineFollower::TLineFollower(const TLineInput& input, TBlockBuffer& buffer, std::size_t& filled,
                             std::int64_t start)
    : input_(input),
      buffer_(buffer),
      filled_(filled),
      start_(start),
      at_(start + static_cast<std::int64_t>(filled)),
      step_(std::max<std::int64_t>(static_cast<std::int64_t>(input.longLine), 4096)),
      pieces_(static_cast<std::size_t>(std::min(RunnableCpus(), 64))),
      pieceSize_(std::max({input.longLine, std::min(buffer.Size(), kReadSize), std::size_t{4096}})),
      sequentialUntil_(start + 2 * static_cast<std::int64_t>(pieceSize_)),
      batches_(input.seek && pieces_ > 1 && !AnsiCodePage().IsDoubleByte()) {
  line_.Feed(buffer.Data(), filled, start);
}

TLongLineEnd TLineFollower::Follow(TBlockScanner& scanner) {
  TellReach();
  try {
    while (FollowBatch() || ReadPiece()) {
    }
    AddRow(scanner);
  } catch (const EInOutError&) {
    end_.failure = std::current_exception();
  }
  if (!endsAtLf_ && told_ >= 0) input_.tellReach(start_, 0, TLineReach::kGone);
  return end_;
}

void TLineFollower::TellReach() {
  if (input_.tellReach && at_ >= input_.limit && at_ - told_ >= step_)
    input_.tellReach(start_, told_ = at_, TLineReach::kGoing);
}

bool TLineFollower::FollowBatch() {
  if (!batches_ || at_ < sequentialUntil_) return false;
  if (!batch_) batch_.emplace(pieceSize_, pieces_);
  const std::int64_t appended = batch_->Follow(input_.readAt, at_, line_);
  at_ += appended;
  if (appended < static_cast<std::int64_t>(pieces_ * pieceSize_))
    sequentialUntil_ = at_ + static_cast<std::int64_t>(pieceSize_);
  if (appended == 0) return false;
  input_.seek(at_);
  TellReach();
  return true;
}

bool TLineFollower::ReadPiece() {
  char* data = buffer_.Data();
  // Pieces that stay in the cache while they are searched.
  const std::size_t got = input_.read(data, std::min(buffer_.Size(), kReadSize));
  const auto* lf = static_cast<const char*>(std::memchr(data, '\n', got));
  const auto* stop = static_cast<const char*>(std::memchr(data, '\x1A', lf ? lf - data : got));
  const std::size_t piece = stop ? stop - data : lf ? lf - data : got;
  line_.Feed(data, piece, at_);
  if (got > 0 && !stop && !lf) {
    at_ += static_cast<std::int64_t>(got);
    TellReach();
    return true;
  }
  EndLine(got, piece, lf != nullptr, stop != nullptr);
  return false;
}

void TLineFollower::EndLine(std::size_t got, std::size_t piece, bool atLf, bool atStop) {
  // A line that runs to the end of the input covers the ranges behind as a line feed there
  // would: none of them holds a line start.
  endsAtLf_ = (atLf || got == 0) && !atStop && told_ >= 0;
  if (endsAtLf_)
    input_.tellReach(start_, at_ + static_cast<std::int64_t>(piece), TLineReach::kEndsAt);
  end_.ended = atStop;
  end_.atEnd = got == 0;
  const std::size_t lineEnd = piece + (atLf && !atStop ? 1 : 0);
  end_.consumed = static_cast<std::size_t>(at_ - start_) + lineEnd;
  filled_ = got - lineEnd;
  char* data = buffer_.Data();
  std::memmove(data, data + lineEnd, filled_);
}

void TLineFollower::AddRow(TBlockScanner& scanner) const {
  if (const int crawler = line_.Crawler(); crawler >= 0) {
    const std::array<std::string, 4> bytes = ReadFields(line_.Fields(), input_.readAt);
    scanner.AddRow(CrawlerNames[static_cast<std::size_t>(crawler)].View(),
                   {bytes[0], bytes[1], bytes[2]}, StatusFrom(bytes[3]));
  }
}

}  // namespace

TLongLineEnd FollowLongLine(const TLineInput& input, TBlockBuffer& buffer, std::size_t& filled,
                            std::int64_t start, TBlockScanner& scanner) {
  return TLineFollower(input, buffer, filled, start).Follow(scanner);
}

}  // namespace vemblow
