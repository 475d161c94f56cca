#pragma once
// The chart tab of the crawler report: one crawler's visits over time, the other five beside it
// on demand.

#include <QChartView>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "analysis/report/TimeBuckets.h"
#include "platform/base/StringGrid.h"

class QCategoryAxis;
class QValueAxis;
class QXYSeries;

namespace vemblow {

/// The chart's view: tells the bucket under the pointer and its counts.
class TChartView final : public QChartView {
  Q_OBJECT

 public:
  using QChartView::QChartView;
  /// Called with the plot's x value under the pointer while it moves over the plot.
  std::function<void(double x, QPoint global)> OnHover;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  /// The tooltip event of a resting pointer shows the bucket too: the scene would answer it
  /// with no tip and so hide the one the move showed.
  bool viewportEvent(QEvent* event) override;

 private:
  /// Reports the bucket under `at` (viewport coordinates), or hides the tip outside the plot.
  void HoverAt(QPoint at, QPoint global);
};

/// The first tab of the crawler report (TReportForm, which Escape and Ctrl+W close): it draws
/// the visits per bucket of one import's visit table, the chosen crawler's series shown, the
/// other five's in the legend, where a click shows or hides one. It keeps its own counts, so
/// later imports leave it as it was drawn. Hovering the plot shows the bucket under the pointer
/// and the shown series' counts in it; Ctrl+C puts the chart on the clipboard as an image and as
/// tab-separated text. The visits whose time could not be read are counted under the chart.
class TChartForm final : public QWidget {
  Q_OBJECT

 public:
  /// `crawler` indexes CrawlerNames; `shownLogs` names the logs the visit table was read from,
  /// as the title shows them: a file's name, or a set's first and last files and span.
  TChartForm(QWidget* owner, TTimeBuckets buckets, std::size_t crawler, const QString& shownLogs);

  TChartView* ChartView1;
  QLabel* Label1;  ///< the totals, the unreadable times and the zone, under the chart

  std::size_t Crawler() const noexcept { return crawler_; }
  const TTimeBuckets& Buckets() const noexcept { return buckets_; }
  bool SeriesShown(std::size_t crawler) const;
  void ShowSeries(std::size_t crawler, bool shown);
  /// The text the pointer shows over bucket `bucket`, empty outside the buckets.
  QString BucketText(std::size_t bucket) const;
  /// The shown series as tab-separated text: a title row, a row per bucket, then the visits
  /// whose time could not be read.
  QString CountsText() const;
  /// Puts the chart as an image and CountsText on the clipboard.
  void CopyToClipboard() const;

 private:
  void CreateChart();
  void Hover(double x, QPoint global);
  void UpdateAxisAndLabel();
  /// Ticks the time axis at round times, as many as a plot `plotWidth` pixels wide shows.
  void UpdateTimeAxis(qreal plotWidth);

  TTimeBuckets buckets_;
  std::size_t crawler_;
  std::array<QXYSeries*, TTimeBuckets::kCrawlers> series_{};
  QValueAxis* axisY_ = nullptr;
  QCategoryAxis* axisX_ = nullptr;
  int tickedWidth_ = -1;  // the plot's width that the time axis's ticks were set for
};

}  // namespace vemblow
