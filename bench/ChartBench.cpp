// vemblow-chart-bench: the chart of visits over time, timed; not a test.
// Imports LOG in the window, counts the buckets of its visit table as a double click on the
// busiest crawler's summary row does (the median of five counts), then draws a chart of a year
// of hourly buckets for all six crawlers and times its first paint.
//
//   vemblow-chart-bench LOG   (runs on the offscreen platform unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <vector>

#include "Summary.h"
#include "WindowBenchStart.h"
#include "analysis/report/TimeBuckets.h"
#include "window/ChartForm.h"

namespace {

using namespace vemblow;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

/// A year of hourly buckets for every crawler, with a daily rhythm, from 1 Jan 2023.
TTimeBuckets HourlyYear() {
  TTimeBuckets buckets;
  buckets.size = bsHour;
  buckets.firstMinute = std::int64_t{19358} * 24 * 60;  // 2023-01-01
  buckets.zones = {480};
  for (std::size_t i = 0; i < buckets.counts.size(); ++i) {
    buckets.counts[i].resize(8760);
    for (std::size_t h = 0; h < 8760; ++h)
      buckets.counts[i][h] =
          static_cast<std::int64_t>(((h * 7919 + i * 104729) % 97) + 40 * (h % 24 < 8));
  }
  return buckets;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareWindowBench();
  QApplication qtApplication(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vemblow-chart-bench LOG\n");
    return 2;
  }
  TForm1 form;
  const double imported = ShowAndImport(form, argv[1]);
  if (imported < 0) return 1;
  TClock::time_point start;

  const std::int64_t row = BusiestRow(*form.StringGrid2);
  std::vector<double> counted;
  TTimeBuckets buckets;
  for (int run = 0; run < 5; ++run) {
    start = TClock::now();
    buckets = CountTimeBuckets(*form.StringGrid1);
    counted.push_back(MsSince(start));
  }
  const auto crawler = static_cast<std::size_t>(row - 1);
  std::printf("import %.1f ms\n", imported);
  std::printf("buckets of %s, %lld visits, %zu buckets of %lld min: %.2f ms\n",
              CrawlerNames[crawler].ToString().c_str(),
              static_cast<long long>(buckets.Dated(crawler) + buckets.unreadable[crawler]),
              buckets.BucketCount(), static_cast<long long>(BucketMinutes(buckets.size)),
              Median(counted));
  std::printf("first count %.2f ms\n", counted.front());

  // The first paint of a chart never shown: its grab lays out and draws everything.
  start = TClock::now();
  auto* chart = new TChartForm(&form, HourlyYear(), 1, QStringLiteral("year.log"));
  for (std::size_t i = 0; i < TTimeBuckets::kCrawlers; ++i) chart->ShowSeries(i, true);
  const double built = MsSince(start);
  start = TClock::now();
  const QPixmap first = chart->grab();
  const double painted = MsSince(start);
  chart->show();
  if (!QTest::qWaitForWindowExposed(chart)) return 1;
  start = TClock::now();
  chart->ChartView1->viewport()->repaint();
  const double again = MsSince(start);
  std::printf("chart of 6 x 8760 hourly buckets: built %.1f ms\n", built);
  std::printf("first paint %.1f ms (%dx%d), shown and painted again %.1f ms\n", painted,
              first.width(), first.height(), again);
  return 0;
}
