#include "TimeBuckets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/CrawlerTable.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

constexpr std::size_t kCrawlers = TTimeBuckets::kCrawlers;
using TCounts = std::array<std::int64_t, kCrawlers>;

/// The value of the decimal digits at `text[at, at + n)`, or -1 when one is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return -1;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

/// The month (1 to 12) that three bytes name in English, or 0.
unsigned MonthOf(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t m = 0; m < kMonths.size(); ++m)
    if (name == kMonths[m]) return static_cast<unsigned>(m + 1);
  return 0;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

constexpr std::int64_t kDayMinutes = 24 * 60;

/// The day of the week, Monday 0: 1970-01-01, day 0, was a Thursday, three days after one.
std::int64_t Weekday(std::int64_t day) {
  return day + 3 - FloorDiv(day + 3, 7) * 7;
}

/// Where the bucket of `size` that holds `minute` begins. Weeks begin on Monday; the others
/// at whole multiples of their length from midnight.
std::int64_t BucketStart(std::int64_t minute, TBucketSize size) {
  if (size == bsWeek) {
    const std::int64_t day = FloorDiv(minute, kDayMinutes);
    return (day - Weekday(day)) * kDayMinutes;
  }
  const std::int64_t length = BucketMinutes(size);
  return FloorDiv(minute, length) * length;
}

/// Reads time cells as ReadLogTime does, keeping the hour it read last: the cells of a log share
/// their first 16 bytes ("dd/Mon/yyyy:HH:M") for minutes on end, so most cells cost a compare
/// of two words and the checks of their last ten bytes, not a calendar.
class TLogTimeReader {
 public:
  bool Read(std::string_view cell, TLogTime& time) {
    // dd/Mon/yyyy:HH:MM:SS +hhmm
    // 0  3   7    12 15 18 21
    if (cell.size() != 26) return false;
    std::array<std::uint64_t, 2> head;
    std::memcpy(head.data(), cell.data(), sizeof head);  // 16 of the cell's 26 bytes
    if (!haveHead_ || head != head_) {
      if (!ReadHour(cell)) return false;
      head_ = head;
      haveHead_ = true;
    }
    const int minute = Digits(cell, 15, 2);
    const int second = Digits(cell, 18, 2);
    const int zoneHours = Digits(cell, 22, 2);
    const int zoneMinutes = Digits(cell, 24, 2);
    if (cell[17] != ':' || cell[20] != ' ' || (cell[21] != '+' && cell[21] != '-') || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || zoneHours < 0 || zoneHours > 23 ||
        zoneMinutes < 0 || zoneMinutes > 59)
      return false;
    time.hour = hour_;
    time.minute = hour_ * 60 + minute;
    time.second = second;
    time.zone = (cell[21] == '-' ? -1 : 1) * (zoneHours * 60 + zoneMinutes);
    return true;
  }

 private:
  /// Reads "dd/Mon/yyyy:HH:" into hour_; false for no real day or hour.
  bool ReadHour(std::string_view cell) {
    if (cell[2] != '/' || cell[6] != '/' || cell[11] != ':' || cell[14] != ':') return false;
    const int day = Digits(cell, 0, 2);
    const unsigned month = MonthOf(cell.substr(3, 3));
    const int year = Digits(cell, 7, 4);
    const int hour = Digits(cell, 12, 2);
    if (day < 0 || month == 0 || year < 0 || hour < 0 || hour > 23) return false;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return false;
    hour_ = std::chrono::sys_days(date).time_since_epoch().count() * 24 + hour;
    return true;
  }

  std::array<std::uint64_t, 2>
      head_{};  // the first 16 bytes of the last cell read, where haveHead_
  bool haveHead_ = false;
  std::int64_t hour_ = 0;  // the hour that head_ names
};

/// The longest span, in minutes, that buckets of minutes may cover: while a part's times span no
/// more, it counts them per minute.
constexpr std::int64_t kMinuteSpan = 15 * kMaxMinuteBuckets;

/// What one part of the table counted: visits per minute that has any while its times span at
/// most kMinuteSpan, else per hour, and per crawler the rows without a readable time; of those,
/// the visits per hour of the day that the cell still gives, and those without one. (The hours
/// of the readable times come from their minutes and hours at the end.)
struct TPartCount {
  /// Keyed by minute (TLogTime::minute), or where byHour by the minute its hour begins.
  std::unordered_map<std::int64_t, TCounts> times;
  bool byHour = false;
  std::int64_t low = 0;  // the earliest and latest minute counted, while !byHour
  std::int64_t high = 0;
  TCounts unreadable{};
  std::array<TCounts, kDayHours> hours{};  // of unreadable times, by hour of the day, then crawler
  TCounts withoutHour{};
  std::vector<int> zones;  // in the order first met, at most kMaxZones
  bool moreZones = false;

  void AddZone(int zone) {
    if (std::find(zones.begin(), zones.end(), zone) != zones.end()) return;
    if (zones.size() == TTimeBuckets::kMaxZones)
      moreZones = true;
    else
      zones.push_back(zone);
  }
};

/// From counts per minute to counts per hour, once a part's times span more than minutes cover.
void FoldIntoHours(TPartCount& part) {
  std::unordered_map<std::int64_t, TCounts> hours;
  for (const auto& [minute, counts] : part.times) {
    TCounts& total = hours[BucketStart(minute, bsHour)];
    for (std::size_t i = 0; i < kCrawlers; ++i) total[i] += counts[i];
  }
  part.times = std::move(hours);
  part.byHour = true;
}

/// Counts rows [first, last). Logs are written in time order, so consecutive rows mostly share
/// a minute and a zone: the last minute's (or hour's) counts and the last zone are kept at hand.
void CountPart(const TStringGrid& visits, std::int64_t first, std::int64_t last,
               const TCrawlerViews& names, TPartCount& part) {
  TLogTimeReader reader;
  std::int64_t lastKey = 0;
  TCounts* lastCounts = nullptr;
  int lastZone = 0;
  bool anyZone = false;
  TCrawlerIndexOf indexOf(names);
  visits.VisitColumn(vcCrawler, first, last, [&](std::int64_t row, std::string_view crawler) {
    const std::size_t crawlerIndex = indexOf(crawler);
    if (crawlerIndex == kCrawlers) return;
    TLogTime time;
    const std::string_view cell = visits.CellView(vcTime, row);
    if (!reader.Read(cell, time)) {
      ++part.unreadable[crawlerIndex];
      const int hour = HourOfDay(cell);  // a cut cell, say, may still name its hour
      if (hour < 0)
        ++part.withoutHour[crawlerIndex];
      else
        ++part.hours[static_cast<std::size_t>(hour)][crawlerIndex];
      return;
    }
    const std::int64_t key = part.byHour ? time.hour * 60 : time.minute;
    if (!lastCounts || key != lastKey) {
      if (!part.byHour) {
        const bool firstTime = part.times.empty();
        part.low = firstTime ? key : std::min(part.low, key);
        part.high = firstTime ? key : std::max(part.high, key);
        if (part.high - part.low >= kMinuteSpan) FoldIntoHours(part);
      }
      lastKey = part.byHour ? time.hour * 60 : key;
      lastCounts = &part.times[lastKey];  // stays valid: unordered_map nodes do not move
    }
    ++(*lastCounts)[crawlerIndex];
    if (!anyZone || time.zone != lastZone) {
      part.AddZone(time.zone);
      lastZone = time.zone;
      anyZone = true;
    }
  });
}

/// The bucket size for readable times from minute `first` to minute `last`, none finer than
/// `finest`.
TBucketSize SizeFor(std::int64_t first, std::int64_t last, TBucketSize finest) {
  for (const TBucketSize size : {bsMinute, bsFiveMinutes, bsTenMinutes, bsQuarterHour})
    if (size >= finest &&
        (BucketStart(last, size) - BucketStart(first, size)) / BucketMinutes(size) + 1 <=
            kMaxMinuteBuckets)
      return size;
  const std::int64_t firstHour = FloorDiv(first, 60);
  const std::int64_t lastHour = FloorDiv(last, 60);
  if (lastHour - firstHour + 1 <= 72) return bsHour;
  if (FloorDiv(lastHour, 24) - FloorDiv(firstHour, 24) + 1 <= 366) return bsDay;
  return bsWeek;
}

}  // namespace

bool ReadLogTime(std::string_view cell, TLogTime& time) {
  TLogTimeReader reader;
  return reader.Read(cell, time);
}

int HourOfDay(std::string_view cell) {
  // dd/Mon/yyyy:HH
  // 0  3   7    12
  if (cell.size() < 14 || cell[2] != '/' || cell[6] != '/' || cell[11] != ':') return -1;
  if (Digits(cell, 0, 2) < 0 || MonthOf(cell.substr(3, 3)) == 0 || Digits(cell, 7, 4) < 0)
    return -1;
  const int hour = Digits(cell, 12, 2);
  return hour <= 23 ? hour : -1;
}

std::int64_t TTimeBuckets::Dated(std::size_t crawler) const noexcept {
  return std::accumulate(counts[crawler].begin(), counts[crawler].end(), std::int64_t{0});
}

std::int64_t TTimeBuckets::Houred(std::size_t crawler) const noexcept {
  return std::accumulate(hours[crawler].begin(), hours[crawler].end(), std::int64_t{0});
}

TTimeBuckets CountTimeBuckets(const TStringGrid& visits) {
  const TCrawlerViews names = CrawlerViews();

  // A part per 16 Ki rows: a thread costs about what counting a few thousand rows costs.
  const auto rows = static_cast<std::size_t>(visits.RowCount());
  const std::size_t parts = RowParts(rows, std::size_t{1} << 14);
  std::vector<TPartCount> partCounts(parts);
  RunRowParts(rows, parts, [&](std::size_t part, std::size_t first, std::size_t last) {
    CountPart(visits, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last), names,
              partCounts[part]);
  });

  TTimeBuckets buckets;
  // By minute, unless a part counted by hour: its times then span more than minute buckets can
  // cover, and so do the table's.
  const bool byHour = std::any_of(partCounts.begin(), partCounts.end(),
                                  [](const TPartCount& part) { return part.byHour; });
  std::map<std::int64_t, TCounts> times;
  for (TPartCount& part : partCounts) {
    for (const auto& [minute, counts] : part.times) {
      TCounts& total = times[byHour ? BucketStart(minute, bsHour) : minute];
      for (std::size_t i = 0; i < kCrawlers; ++i) total[i] += counts[i];
    }
    for (std::size_t i = 0; i < kCrawlers; ++i) {
      buckets.unreadable[i] += part.unreadable[i];
      buckets.withoutHour[i] += part.withoutHour[i];
      for (std::size_t hour = 0; hour < kDayHours; ++hour)
        buckets.hours[i][hour] += part.hours[hour][i];
    }
    buckets.moreZones = buckets.moreZones || part.moreZones;
  }
  TPartCount zones;
  for (const TPartCount& part : partCounts)
    for (const int zone : part.zones) zones.AddZone(zone);
  buckets.zones = std::move(zones.zones);
  buckets.moreZones = buckets.moreZones || zones.moreZones;
  if (times.empty()) return buckets;

  const std::int64_t first = times.begin()->first;
  const std::int64_t last = times.rbegin()->first;
  buckets.size = SizeFor(first, last, byHour ? bsHour : bsMinute);
  const std::int64_t step = BucketMinutes(buckets.size);
  buckets.firstMinute = BucketStart(first, buckets.size);
  const auto count =
      static_cast<std::size_t>((BucketStart(last, buckets.size) - buckets.firstMinute) / step + 1);
  for (std::vector<std::int64_t>& series : buckets.counts) series.assign(count, 0);
  for (const auto& [minute, counts] : times) {
    const auto bucket =
        static_cast<std::size_t>((BucketStart(minute, buckets.size) - buckets.firstMinute) / step);
    const auto hour =
        static_cast<std::size_t>(FloorDiv(minute, 60) - FloorDiv(minute, kDayMinutes) * 24);
    for (std::size_t i = 0; i < kCrawlers; ++i) {
      buckets.counts[i][bucket] += counts[i];
      buckets.hours[i][hour] += counts[i];
    }
  }
  return buckets;
}

std::vector<TTickStep> TickSteps(TBucketSize size) {
  constexpr std::int64_t kHour = 60;
  constexpr std::int64_t kDay = 24 * kHour;
  const std::vector<TTickStep> all = {
      {1, 0},        {2, 0},         {5, 0},         {10, 0},        {15, 0},         {30, 0},
      {kHour, 0},    {2 * kHour, 0}, {3 * kHour, 0}, {6 * kHour, 0}, {12 * kHour, 0}, {kDay, 0},
      {2 * kDay, 0}, {7 * kDay, 0},  {14 * kDay, 0}, {0, 1},         {0, 3},          {0, 6},
      {0, 12},       {0, 24},        {0, 60},        {0, 120},       {0, 240},        {0, 600},
      {0, 1200},     {0, 12000}};
  std::vector<TTickStep> steps;
  const std::int64_t bucket = BucketMinutes(size);
  for (const TTickStep& step : all)
    if (step.months != 0 || step.minutes >= bucket) steps.push_back(step);
  return steps;
}

namespace {

/// Months since January of year 0 of a day since 1970-01-01, and whether the day is the first.
std::int64_t MonthOf(std::int64_t day, bool& firstOfMonth) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  firstOfMonth = date.day() == std::chrono::day{1};
  return std::int64_t{static_cast<int>(date.year())} * 12 + static_cast<unsigned>(date.month()) - 1;
}

/// The day since 1970-01-01 of the first of the month `months` since January of year 0.
std::int64_t FirstDayOf(std::int64_t months) {
  const std::int64_t year = FloorDiv(months, 12);
  const auto month = static_cast<unsigned>(months - year * 12 + 1);
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(year)},
                                         std::chrono::month{month}, std::chrono::day{1}};
  return std::chrono::sys_days(date).time_since_epoch().count();
}

}  // namespace

std::int64_t TickCountAbout(TTickStep step, std::int64_t first, std::int64_t last) {
  const std::int64_t span = std::max<std::int64_t>(last - first, 0);
  if (step.months == 0) return span / step.minutes + 1;
  return span / (step.months * 28 * kDayMinutes) + 1;
}

std::vector<std::int64_t> TickMinutes(TTickStep step, std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> ticks;
  if (last < first) return ticks;
  if (step.months != 0) {
    bool firstOfMonth = false;
    std::int64_t months = MonthOf(FloorDiv(first, kDayMinutes), firstOfMonth);
    if (!firstOfMonth || FirstDayOf(months) * kDayMinutes < first) ++months;
    months = FloorDiv(months + step.months - 1, step.months) * step.months;
    for (; FirstDayOf(months) * kDayMinutes <= last; months += step.months)
      ticks.push_back(FirstDayOf(months) * kDayMinutes);
    return ticks;
  }
  // Weeks from a Monday: 1970-01-05 was one, day 4.
  const std::int64_t origin = step.minutes % (7 * kDayMinutes) == 0 ? 4 * kDayMinutes : 0;
  const std::int64_t from =
      origin + FloorDiv(first - origin + step.minutes - 1, step.minutes) * step.minutes;
  for (std::int64_t tick = from; tick <= last; tick += step.minutes) ticks.push_back(tick);
  return ticks;
}

}  // namespace vemblow
