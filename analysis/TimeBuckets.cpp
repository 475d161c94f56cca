#include "TimeBuckets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "CrawlerTable.h"
#include "LogAnalysis.h"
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

/// Where the bucket of `size` that holds `hour` begins. Weeks begin on Monday; 1970-01-01, day
/// 0, was a Thursday, three days after one.
std::int64_t BucketStart(std::int64_t hour, TBucketSize size) {
  const std::int64_t day = FloorDiv(hour, 24);
  switch (size) {
    case bsHour:
      return hour;
    case bsDay:
      return day * 24;
    case bsWeek:
      return (day - (day + 3 - FloorDiv(day + 3, 7) * 7)) * 24;
  }
  return hour;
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

/// What one part of the table counted: visits per hour that has any, and per crawler the rows
/// without a readable time.
struct TPartCount {
  std::unordered_map<std::int64_t, TCounts> hours;
  TCounts unreadable{};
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

/// Counts rows [first, last). Logs are written in time order, so consecutive rows mostly share
/// an hour and a zone: the last hour's counts and the last zone are kept at hand.
void CountPart(const TStringGrid& visits, std::int64_t first, std::int64_t last,
               const TCrawlerViews& names, TPartCount& part) {
  TLogTimeReader reader;
  std::int64_t lastHour = 0;
  TCounts* lastCounts = nullptr;
  int lastZone = 0;
  bool anyZone = false;
  visits.VisitColumn(vcCrawler, first, last, [&](std::int64_t row, std::string_view crawler) {
    const std::size_t crawlerIndex = CrawlerIndexIn(crawler, names);
    if (crawlerIndex == kCrawlers) return;
    TLogTime time;
    if (!reader.Read(visits.CellView(vcTime, row), time)) {
      ++part.unreadable[crawlerIndex];
      return;
    }
    if (!lastCounts || time.hour != lastHour) {
      lastHour = time.hour;
      lastCounts = &part.hours[time.hour];  // stays valid: unordered_map nodes do not move
    }
    ++(*lastCounts)[crawlerIndex];
    if (!anyZone || time.zone != lastZone) {
      part.AddZone(time.zone);
      lastZone = time.zone;
      anyZone = true;
    }
  });
}

/// The bucket size for readable times from hour `first` to hour `last`.
TBucketSize SizeFor(std::int64_t first, std::int64_t last) {
  if (last - first + 1 <= 72) return bsHour;
  if (FloorDiv(last, 24) - FloorDiv(first, 24) + 1 <= 366) return bsDay;
  return bsWeek;
}

}  // namespace

bool ReadLogTime(std::string_view cell, TLogTime& time) {
  TLogTimeReader reader;
  return reader.Read(cell, time);
}

std::int64_t TTimeBuckets::Dated(std::size_t crawler) const noexcept {
  return std::accumulate(counts[crawler].begin(), counts[crawler].end(), std::int64_t{0});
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
  std::map<std::int64_t, TCounts> hours;
  for (TPartCount& part : partCounts) {
    for (const auto& [hour, counts] : part.hours) {
      TCounts& total = hours[hour];
      for (std::size_t i = 0; i < kCrawlers; ++i) total[i] += counts[i];
    }
    for (std::size_t i = 0; i < kCrawlers; ++i) buckets.unreadable[i] += part.unreadable[i];
    buckets.moreZones = buckets.moreZones || part.moreZones;
  }
  TPartCount zones;
  for (const TPartCount& part : partCounts)
    for (const int zone : part.zones) zones.AddZone(zone);
  buckets.zones = std::move(zones.zones);
  buckets.moreZones = buckets.moreZones || zones.moreZones;
  if (hours.empty()) return buckets;

  const std::int64_t firstHour = hours.begin()->first;
  const std::int64_t lastHour = hours.rbegin()->first;
  buckets.size = SizeFor(firstHour, lastHour);
  const std::int64_t step = BucketHours(buckets.size);
  buckets.firstHour = BucketStart(firstHour, buckets.size);
  const auto count = static_cast<std::size_t>(
      (BucketStart(lastHour, buckets.size) - buckets.firstHour) / step + 1);
  for (std::vector<std::int64_t>& series : buckets.counts) series.assign(count, 0);
  for (const auto& [hour, counts] : hours) {
    const auto bucket =
        static_cast<std::size_t>((BucketStart(hour, buckets.size) - buckets.firstHour) / step);
    for (std::size_t i = 0; i < kCrawlers; ++i) buckets.counts[i][bucket] += counts[i];
  }
  return buckets;
}

}  // namespace vemblow
