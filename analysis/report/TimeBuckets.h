#pragma once
// Visits over time: each crawler's visits counted per hour, day or week, and per hour of the
// day, read from the visit table's time cells in place, in the log's own clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "platform/base/StringGrid.h"

namespace vemblow {

/// How long one bucket lasts.
enum TBucketSize : int {
  bsMinute = 0,
  bsFiveMinutes = 1,
  bsTenMinutes = 2,
  bsQuarterHour = 3,
  bsHour = 4,
  bsDay = 5,
  bsWeek = 6
};

/// The minutes a bucket of `size` lasts.
constexpr std::int64_t BucketMinutes(TBucketSize size) noexcept {
  constexpr std::int64_t kMinutes[] = {1, 5, 10, 15, 60, 24 * 60, 7 * 24 * 60};
  return kMinutes[size];
}

/// Buckets of minutes are taken while the log's span gives at most this many of them: a short
/// log is drawn as a line of a few hundred points at most, not as the dot of its one hour.
inline constexpr std::int64_t kMaxMinuteBuckets = 120;

/// A time cell as the log wrote it. The clock is the log's own: the zone is kept beside the
/// time, never applied to it, so 13:55 at -0700 and 13:55 at +0800 fall in the same hour.
struct TLogTime {
  std::int64_t hour = 0;    ///< whole hours since 1970-01-01 00:00 of the log's clock
  std::int64_t minute = 0;  ///< whole minutes since then
  int second = 0;           ///< the second of the minute, 0 to 60
  int zone = 0;             ///< the zone's offset in minutes, as written (+0530 is 330)
};

/// Reads a time cell of the layout "dd/Mon/yyyy:HH:MM:SS +hhmm" (the month in English, a sign
/// + or -), exactly 26 bytes, naming a real day (29 Feb only in leap years) and a time of day
/// (second 60 allowed for a leap second). False for anything else: empty, cut, another layout.
bool ReadLogTime(std::string_view cell, TLogTime& time);

/// The hours of a day.
inline constexpr std::size_t kDayHours = 24;

/// The hour of the day, 0 to 23, that a time cell begins with, or -1. The cell begins
/// "dd/Mon/yyyy:HH": two digits, "/", one of the twelve English month names ("Jan" to "Dec",
/// as written), "/", four digits, ":" and an hour from 00 to 23. Nothing behind the hour is
/// read, so a cell cut after it, or one of a day no calendar has, still gives its hour; the zone
/// is never applied. Every cell ReadLogTime reads gives the hour it read.
int HourOfDay(std::string_view cell);

/// Each crawler's visits per bucket over the log's span, with the rows whose time was unreadable.
///
/// The bucket is chosen by the span of all readable times of the six crawlers together, so that
/// every series shares one axis: the first of 1, 5, 10 and 15 minutes (from the hour) that
/// covers the span in at most kMaxMinuteBuckets buckets, so for a log shorter than about a day;
/// else hours while the span covers at most 72 hour buckets, days while it covers at most 366
/// day buckets, weeks (from Monday) beyond. Buckets run without a gap from the one of the
/// earliest time to the one of the latest, empty buckets counted 0.
/// For each crawler, the sum of its counts plus its unreadable rows is the number of visit-table
/// rows whose crawler cell equals its name; so is the sum of its visits per hour of the day
/// plus its rows without an hour, whatever the span.
struct TTimeBuckets {
  static constexpr std::size_t kCrawlers = kCrawlerCount;
  static constexpr std::size_t kMaxZones = 8;
  using THours = std::array<std::int64_t, kDayHours>;

  TBucketSize size = bsHour;
  std::int64_t firstMinute = 0;  ///< where bucket 0 begins (TLogTime::minute); none when no buckets
  /// Per crawler, in CrawlerNames order: visits per bucket; all of the same length.
  std::array<std::vector<std::int64_t>, kCrawlers> counts;
  /// Per crawler: visits whose time cell ReadLogTime refused.
  std::array<std::int64_t, kCrawlers> unreadable{};
  /// The zones the readable times name, in the order the table first names them: the first
  /// kMaxZones of them.
  std::vector<int> zones;
  bool moreZones = false;  ///< the times name more zones than `zones` holds
  /// Per crawler: visits per hour of the day (HourOfDay), hour 0 first.
  std::array<THours, kCrawlers> hours{};
  /// Per crawler: visits whose time cell gives no hour of the day.
  std::array<std::int64_t, kCrawlers> withoutHour{};

  std::size_t BucketCount() const noexcept { return counts[0].size(); }
  std::int64_t BucketMinute(std::size_t bucket) const noexcept {
    return firstMinute + static_cast<std::int64_t>(bucket) * BucketMinutes(size);
  }
  /// The visits of crawler `crawler` that have a bucket.
  std::int64_t Dated(std::size_t crawler) const noexcept;
  /// The visits of crawler `crawler` that have an hour of the day.
  std::int64_t Houred(std::size_t crawler) const noexcept;
};

/// Counts the visits of every crawler of CrawlerNames in the visit table by their time cells.
/// Reads the crawler and time columns in place, on several threads for large tables; a row
/// whose crawler cell equals none of the names counts nowhere.
TTimeBuckets CountTimeBuckets(const TStringGrid& visits);

/// A step between the ticks of a time axis: a number of minutes, or of calendar months.
struct TTickStep {
  std::int64_t minutes = 0;  ///< where months is 0
  int months = 0;
  friend bool operator==(const TTickStep&, const TTickStep&) = default;
};

/// The round steps a time axis over buckets of `size` may take, finest first, none finer than a
/// bucket: 1, 2, 5, 10, 15 and 30 minutes; 1, 2, 3, 6 and 12 hours; 1 and 2 days; 1 and 2
/// weeks; 1, 3 and 6 months; 1, 2, 5, 10, 20, 50, 100 and 1000 years.
std::vector<TTickStep> TickSteps(TBucketSize size);
/// At most about how many ticks `step` sets from minute `first` to minute `last`.
std::int64_t TickCountAbout(TTickStep step, std::int64_t first, std::int64_t last);
/// The ticks of `step` from minute `first` to minute `last`, both included, in order: the times
/// that are whole multiples of the step from the start of a day (steps of minutes and hours),
/// from 1970-01-01 (of days), from a Monday (of weeks), from January (of months) or from year 0
/// (of years), in the log's own clock.
std::vector<std::int64_t> TickMinutes(TTickStep step, std::int64_t first, std::int64_t last);

}  // namespace vemblow
