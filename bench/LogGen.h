#pragma once
// The log generator: realistic access logs in the combined layout, of an exact size, for the
// bundled sample, the benchmark files and tests. Deterministic: the same options give the same
// bytes on every machine.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vemblow {

struct TLogGenOptions {
  /// The exact size of the output in bytes. A log of at least one byte ends in a line feed.
  std::uint64_t bytes = 0;
  std::uint64_t seed = 1;
  /// The share of records, in percent (0 to 100), that one of the six crawlers wrote.
  double crawlerPercent = 5;
  /// Joins all records with a space instead of a line feed, so the log is one single line.
  bool oneLine = false;
  /// Writes no records: each line is one crawler token alone, the six in turn from the seed's
  /// on; the last line is padded with "x" (and then names none) where no token fits exactly.
  bool tokenLines = false;
  /// The day the log begins on, counted from 2023-03-01 (0), so that rotated logs of a week
  /// follow one another.
  int startDay = 0;
};

/// What a generated log holds. Records of other agents never contain a crawler token and a
/// crawler's record contains its own token only, so `crawlerLines` is what an import counts.
struct TLogGenStats {
  std::uint64_t bytes = 0;
  /// Line feeds written.
  std::uint64_t lines = 0;
  /// Lines per crawler, indexed in crawler-table order: Baiduspider, Googlebot, msnbot,
  /// Yahoo! Slurp, YoudaoBot, Sogou. For a one-line log, 1 for the first of them it names.
  std::array<std::uint64_t, 6> crawlerLines{};
};

/// Receives the log in chunks of up to about 1 MiB, in order.
using TLogSink = std::function<void(std::string_view chunk)>;

/// Writes the log that `options` describe to `sink`. The last record is padded or cut so the
/// size is exact; it is never a crawler's record when cut. Larger sizes with the same seed
/// share the smaller log's records except the last few hundred bytes.
TLogGenStats GenerateLog(const TLogGenOptions& options, const TLogSink& sink);

}  // namespace vemblow
