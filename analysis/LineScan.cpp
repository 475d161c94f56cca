#include "LineScan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "FastImport.h"
#include "LongLine.h"
#include "platform/base/ByteSearch.h"
#include "platform/base/InOutError.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

/// The fields' bytes, read in one pass front to back: the offsets `readAt` is asked for never
/// go back, so a source that can only read on (a stream decoded again) reads each byte once.
/// Bytes between the fields are skipped by offset.
std::array<std::string, 3> ReadFields(const std::array<TLongLine::TFieldPlace, 3>& places,
                                      const TReadAt& readAt) {
  std::array<std::string, 3> bytes;
  std::array<std::int64_t, 3> skip{};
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

}  // namespace

TLongLineEnd FollowLongLine(const TLineInput& input, TBlockBuffer& buffer, std::size_t& filled,
                            std::int64_t start, TBlockScanner& scanner) {
  const TReadOn& read = input.read;
  const TReadAt& readAt = input.readAt;
  const TSeek& seek = input.seek;
  const TTellReach& tellReach = input.tellReach;
  const std::int64_t limit = input.limit;
  const std::size_t longLine = input.longLine;
  TLongLine line(AnsiCodePage());
  line.Feed(buffer.Data(), filled, start);
  std::int64_t at = start + static_cast<std::int64_t>(filled);
  TLongLineEnd end;
  bool endsAtLf = false;  // the ranges behind were told where the line ends
  // Only a line that reaches past the limit matters to the ranges behind.
  std::int64_t told = -1;  // what they were last told
  const auto step = std::max<std::int64_t>(static_cast<std::int64_t>(longLine), 4096);
  const auto tell = [&] {
    if (tellReach && at >= limit && at - told >= step)
      tellReach(start, told = at, TLineReach::kGoing);
  };
  tell();
  // In a single-byte code page, a line that has gone on for two pieces is followed on several
  // threads, a batch of pieces at a time, while the pieces are clean; the first that is not is
  // read on the sequential path. Threads are thus started for long lines alone.
  std::optional<TPieceBatch> batch;
  const auto pieces = static_cast<std::size_t>(std::min(RunnableCpus(), 64));
  const std::size_t pieceSize =
      std::max({longLine, std::min(buffer.Size(), kReadSize), std::size_t{4096}});
  // The sequential path reads on to there: the line's start, then the unclean piece a batch
  // stopped at.
  std::int64_t sequentialUntil = start + 2 * static_cast<std::int64_t>(pieceSize);
  try {
    const bool batches = seek && pieces > 1 && !AnsiCodePage().IsDoubleByte();
    for (;;) {
      if (batches && at >= sequentialUntil) {
        if (!batch) batch.emplace(pieceSize, pieces);
        const std::int64_t appended = batch->Follow(readAt, at, line);
        at += appended;
        if (appended < static_cast<std::int64_t>(pieces * pieceSize))
          sequentialUntil = at + static_cast<std::int64_t>(pieceSize);
        if (appended > 0) {
          seek(at);
          tell();
          continue;
        }
      }
      char* data = buffer.Data();
      // Pieces that stay in the cache while they are searched.
      const std::size_t got = read(data, std::min(buffer.Size(), kReadSize));
      const auto* lf = static_cast<const char*>(std::memchr(data, '\n', got));
      const auto* stop = static_cast<const char*>(std::memchr(data, '\x1A', lf ? lf - data : got));
      const std::size_t piece = stop ? stop - data : lf ? lf - data : got;
      line.Feed(data, piece, at);
      if (got > 0 && !stop && !lf) {
        at += static_cast<std::int64_t>(got);
        tell();
        continue;
      }
      // A line that runs to the end of the input covers the ranges behind as a line feed there
      // would: none of them holds a line start.
      endsAtLf = (lf || got == 0) && !stop && told >= 0;
      if (endsAtLf) tellReach(start, at + static_cast<std::int64_t>(piece), TLineReach::kEndsAt);
      end.ended = stop != nullptr;
      end.atEnd = got == 0;
      const std::size_t lineEnd = piece + (lf && !stop ? 1 : 0);
      end.consumed = static_cast<std::size_t>(at - start) + lineEnd;
      filled = got - lineEnd;
      std::memmove(data, data + lineEnd, filled);
      break;
    }
    if (const int crawler = line.Crawler(); crawler >= 0) {
      const std::array<std::string, 3> bytes = ReadFields(line.Fields(), readAt);
      scanner.AddRow(CrawlerNames[static_cast<std::size_t>(crawler)].View(),
                     {bytes[0], bytes[1], bytes[2]});
    }
  } catch (const EInOutError&) {
    end.failure = std::current_exception();
  }
  if (!endsAtLf && told >= 0) tellReach(start, 0, TLineReach::kGone);
  return end;
}

TScanEnd ScanLines(const TLineInput& input, TBlockBuffer& buffer, TBlockScanner& scanner) {
  const TReadOn& read = input.read;
  const std::int64_t limit = input.limit;
  const TAfterBlock& afterBlock = input.afterBlock;
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t filled = 0;      // bytes in the buffer
  std::size_t unsearched = 0;  // bytes in front of it hold no LF
  std::int64_t before = 0;     // bytes read in front of the buffer
  std::int64_t slack = 4096;   // read beyond the limit for the line across it, growing
  for (;;) {
    if (filled == buffer.Size()) {
      // A line longer than the buffer. Where it holds a 0x1A, the input ends there.
      char* data = buffer.Data();
      if (std::memchr(data, '\x1A', filled)) {
        scanner.Scan(data, data + filled);
        afterBlock(filled);
        return TScanEnd{true, nullptr};
      }
      if (!input.readAt || filled < input.longLine) {
        buffer.Grow(filled);
      } else {
        const TLongLineEnd line = FollowLongLine(input, buffer, filled, before, scanner);
        if (line.failure) return TScanEnd{false, line.failure};
        if (!afterBlock(line.consumed) || line.ended) return TScanEnd{line.ended, nullptr};
        before += static_cast<std::int64_t>(line.consumed);
        if (line.atEnd || before >= limit) return TScanEnd{};
        unsearched = 0;
        continue;
      }
    }
    std::size_t want = buffer.Size() - filled;
    const std::int64_t ahead = limit - before - static_cast<std::int64_t>(filled);
    if (ahead < static_cast<std::int64_t>(want) - slack) {
      want = std::min(want, static_cast<std::size_t>(std::max<std::int64_t>(ahead, 0) + slack));
    }
    TScanEnd end;
    std::size_t got = 0;
    try {
      got = read(buffer.Data() + filled, want);
      if (ahead <= 0 && got == want) slack = std::min<std::int64_t>(slack * 2, 1 << 30);
    } catch (const EInOutError&) {
      end.failure = std::current_exception();
    }
    char* data = buffer.Data();
    const char* lf = FindLastByte(data + unsearched, data + filled + got, '\n');
    const bool atEnd = got == 0 && !end.failure;
    filled += got;
    unsearched = filled;
    std::size_t whole = atEnd ? filled : lf ? static_cast<std::size_t>(lf - data) + 1 : 0;
    bool last = atEnd;
    // Only lines that start in front of the limit are ours; the one across it is taken whole.
    const std::int64_t limitAt = limit - before;
    if (limitAt <= static_cast<std::int64_t>(whole)) {
      const auto from = static_cast<std::size_t>(limitAt - 1);
      lf = static_cast<const char*>(std::memchr(data + from, '\n', whole - from));
      if (lf) whole = static_cast<std::size_t>(lf - data) + 1;
      last = true;
    }
    if (end.failure) {
      // The text in front of a 0x1A still forms a line, and then no read is missed.
      if (std::memchr(data + whole, '\x1A', filled - whole)) whole = filled;
    }
    if (whole > 0) {
      end.ended = scanner.Scan(data, data + whole) != npos;
      if (!afterBlock(whole) || end.ended) return TScanEnd{end.ended, nullptr};
    }
    if (end.failure || last) return end;
    std::memmove(data, data + whole, filled - whole);
    filled -= whole;
    unsearched = filled;
    before += static_cast<std::int64_t>(whole);
  }
}

}  // namespace vemblow
