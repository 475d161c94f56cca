#pragma once
// The chart tab of the crawler report: one crawler's visits over time or per hour of the day,
// the other five beside it on demand.

#include <QChartView>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "analysis/report/TimeBuckets.h"
#include "platform/base/StringGrid.h"

class QBarSet;
class QCategoryAxis;
class QLegendMarker;
class QValueAxis;
class QVBoxLayout;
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

/// What the chart tab draws.
enum TChartKind : int {
  ckTimeLine = 0,  ///< the visits per bucket over the log's span, a line per crawler
  ckHours = 1,     ///< the visits per hour of the day over the whole span, 24 stacked bars
};

/// The first tab of the crawler report (TReportForm, which Escape and Ctrl+W close): it draws
/// the visits per bucket of one import's visit table, or per hour of the day as two buttons
/// above the chart choose, the chosen crawler's series shown, the other five's in the legend,
/// where a click shows or hides one in both drawings. It keeps its own counts, so later imports
/// leave it as it was drawn. Hovering the plot shows the bucket or hour under the pointer and
/// the shown series' counts in it; Ctrl+C puts the chart shown on the clipboard as an image and
/// as tab-separated text. The visits whose time could not be read, or that have no hour, are
/// counted under the chart; the title names the shown crawlers and what is drawn.
class TChartForm final : public QWidget {
  Q_OBJECT

 public:
  /// `crawler` indexes CrawlerNames; `shownLogs` names the logs the visit table was read from,
  /// as the title shows them: a file's name, or a set's first and last files and span.
  TChartForm(QWidget* owner, TTimeBuckets buckets, std::size_t crawler, const QString& shownLogs);

  QRadioButton* RadioButton1;  ///< draws the time line
  QRadioButton* RadioButton2;  ///< draws the hours of the day
  QStackedWidget* Panel1;      ///< shows ChartView1 or ChartView2
  TChartView* ChartView1;      ///< the time line
  TChartView* ChartView2;      ///< the hours of the day
  QLabel* Label1;              ///< the totals, the unreadable times and the zone, under the chart

  std::size_t Crawler() const noexcept { return crawler_; }
  const TTimeBuckets& Buckets() const noexcept { return buckets_; }
  TChartKind Kind() const noexcept { return kind_; }
  /// Draws `kind`, as a click on its button does.
  void SetKind(TChartKind kind);
  bool SeriesShown(std::size_t crawler) const;
  void ShowSeries(std::size_t crawler, bool shown);
  /// The text the pointer shows over bucket `bucket`, empty outside the buckets.
  QString BucketText(std::size_t bucket) const;
  /// The text the pointer shows over hour `hour` of the day, empty past 23.
  QString HourText(std::size_t hour) const;
  /// The shown series as tab-separated text: a title row, a row per bucket, then the visits
  /// whose time could not be read.
  QString CountsText() const;
  /// The shown series per hour of the day as tab-separated text: a title row, a row per hour
  /// from 00 to 23, then the visits without an hour.
  QString HoursText() const;
  /// Puts the chart shown as an image, and CountsText or HoursText, on the clipboard.
  void CopyToClipboard() const;

 private:
  void CreateKindButtons(QVBoxLayout* layout);
  TChartView* CreateView();
  void CreateChart();
  void CreateHoursChart();
  void ConnectLegends();
  void Hover(double x, QPoint global);
  /// Dims or undims `marker` of a series shown or hidden.
  static void DimMarker(QLegendMarker* marker, QColor color, bool shown);
  /// Names the shown crawlers and what is drawn in both charts' titles.
  void UpdateTitles();
  void UpdateAxisAndLabel();
  /// Ticks the time axis at round times, as many as a plot `plotWidth` pixels wide shows.
  void UpdateTimeAxis(qreal plotWidth);

  TTimeBuckets buckets_;
  std::size_t crawler_;
  TChartKind kind_ = ckTimeLine;
  std::array<QXYSeries*, TTimeBuckets::kCrawlers> series_{};
  std::array<QBarSet*, TTimeBuckets::kCrawlers> hourSets_{};  // all zero while hidden
  QValueAxis* axisY_ = nullptr;
  QValueAxis* hoursAxisY_ = nullptr;
  QCategoryAxis* axisX_ = nullptr;
  int tickedWidth_ = -1;  // the plot's width that the time axis's ticks were set for
};

}  // namespace vemblow
