#include "ChartForm.h"

#include <QBarCategoryAxis>
#include <QBarLegendMarker>
#include <QBarSet>
#include <QCategoryAxis>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPen>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "WindowTexts.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/CrawlerTable.h"
#include "platform/qt/Application.h"

namespace vemblow {

namespace {

/// The start of a minute of the log's clock. Shown as it stands: UTC is only a clock without
/// daylight saving, never a conversion.
QDateTime MinuteStart(std::int64_t minute) {
  constexpr std::int64_t kDay = 24 * 60;
  const std::int64_t day = minute >= 0 ? minute / kDay : (minute - kDay + 1) / kDay;
  const auto inDay = static_cast<int>(minute - day * kDay);
  return {QDate(1970, 1, 1).addDays(day), QTime(inDay / 60, inDay % 60), Qt::UTC};
}

/// A time of the locale's short format without its seconds. Some locales (C among them) write
/// seconds there: a bucket never starts within a minute, and the axis has no room for them.
QString TimeText(const QLocale& locale, QTime time) {
  static const QRegularExpression kSeconds(QStringLiteral("[:.]?ss?"));
  return locale.toString(time, locale.timeFormat(QLocale::ShortFormat).remove(kSeconds));
}

/// The labels of the axis's ticks at `ticks` of `step`, in the user's locale: times for steps
/// within a day, the date beside the first of them and beside the first of each day; dates for
/// longer steps.
QStringList TickLabels(const std::vector<std::int64_t>& ticks, TTickStep step) {
  const QLocale locale;
  const bool times = step.months == 0 && step.minutes < 24 * 60;
  QStringList labels;
  QDate lastDate;
  for (const std::int64_t tick : ticks) {
    const QDateTime start = MinuteStart(tick);
    const QString date = locale.toString(start.date(), QLocale::ShortFormat);
    if (!times)
      labels << date;
    else if (start.date() != lastDate)
      labels << date + u' ' + TimeText(locale, start.time());
    else
      labels << TimeText(locale, start.time());
    lastDate = start.date();
  }
  return labels;
}

/// A colour per crawler that tells the six apart.
constexpr std::array<QRgb, TTimeBuckets::kCrawlers> kSeriesColors = {0x2f6fd0, 0x3a9a3a, 0xd08a1e,
                                                                     0x8e44ad, 0xc0392b, 0x16a5a5};

/// The points that draw a series of counts: one per bucket where the buckets are fewer than
/// kOutlineGroups * 2, else the lowest and the highest of each of kOutlineGroups groups of
/// neighbouring buckets, in bucket order. A plot is a few hundred pixels wide, so the line
/// looks the same, and drawing it costs the same for a year of hours as for a month of days.
/// Hover and copy read the counts themselves.
constexpr std::size_t kOutlineGroups = 500;
QList<QPointF> Outline(const std::vector<std::int64_t>& counts) {
  QList<QPointF> points;
  const std::size_t count = counts.size();
  const auto point = [&](std::size_t b) {
    return QPointF(static_cast<double>(b), static_cast<double>(counts[b]));
  };
  if (count < 2 * kOutlineGroups) {
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t b = 0; b < count; ++b) points.append(point(b));
    return points;
  }
  points.reserve(2 * kOutlineGroups);
  for (std::size_t group = 0; group < kOutlineGroups; ++group) {
    const auto first = counts.begin() + static_cast<std::ptrdiff_t>(count * group / kOutlineGroups);
    const auto last =
        counts.begin() + static_cast<std::ptrdiff_t>(count * (group + 1) / kOutlineGroups);
    const auto [low, high] = std::minmax_element(first, last);
    const auto lowAt = static_cast<std::size_t>(low - counts.begin());
    const auto highAt = static_cast<std::size_t>(high - counts.begin());
    points.append(point(std::min(lowAt, highAt)));
    points.append(point(std::max(lowAt, highAt)));
  }
  return points;
}

/// Sets `axis` from 0 to a round number above `top`, the highest count drawn, leaving room
/// above it: a point on the plot's top edge would be cut in half.
void SetAxisTop(QValueAxis* axis, std::int64_t top) {
  axis->setTickCount(5);  // the nice numbers start from the ticks the last call left
  axis->setRange(0, std::max(4.0, static_cast<double>(top) * 1.05));
  axis->applyNiceNumbers();
}

/// The legend's marker of `set` in `chart`, or null.
QLegendMarker* BarMarker(QChart* chart, const QBarSet* set) {
  for (QLegendMarker* marker : chart->legend()->markers())
    if (auto* bar = qobject_cast<QBarLegendMarker*>(marker); bar && bar->barset() == set)
      return bar;
  return nullptr;
}

QString ZoneText(int zone) {
  const int minutes = std::abs(zone);
  return QString::asprintf("%c%02d%02d", zone < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace

void TChartView::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  HoverAt(event->position().toPoint(), event->globalPosition().toPoint());
}

bool TChartView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QChartView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  HoverAt(help->pos(), help->globalPos());
  return true;
}

void TChartView::HoverAt(QPoint at, QPoint global) {
  const QPointF inChart = chart()->mapFromScene(mapToScene(at));
  if (chart()->plotArea().contains(inChart) && OnHover)
    OnHover(chart()->mapToValue(inChart).x(), global);
  else
    QToolTip::hideText();
}

TChartForm::TChartForm(QWidget* owner, TTimeBuckets buckets, std::size_t crawler,
                       const QString& shownLogs)
    : QWidget(owner, Qt::Window), buckets_(std::move(buckets)), crawler_(crawler) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ChartForm"));
  setWindowTitle(Utf8("访问趋势 - ") + CrawlerName(crawler_) + Utf8(" - ") + shownLogs);
  resize(800, 500);
  auto* layout = new QVBoxLayout(this);
  CreateKindButtons(layout);
  Panel1 = new QStackedWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  ChartView1 = CreateView();
  ChartView1->setObjectName(QStringLiteral("ChartView1"));
  ChartView2 = CreateView();
  ChartView2->setObjectName(QStringLiteral("ChartView2"));
  Panel1->addWidget(ChartView1);
  Panel1->addWidget(ChartView2);
  layout->addWidget(Panel1, 1);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Label1);
  CreateChart();
  CreateHoursChart();
  ConnectLegends();
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  connect(copy, &QShortcut::activated, this, Application.Guarded([this] { CopyToClipboard(); }));
}

void TChartForm::CreateKindButtons(QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  RadioButton1 = new QRadioButton(Utf8("时间线"), this);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setToolTip(Utf8("各时段的访问次数，从日志最早的时间到最晚的时间"));
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton(Utf8("一天中的各小时"), this);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton2->setToolTip(Utf8("0–23 时每个小时的访问次数，各天合计"));
  row->addWidget(new QLabel(Utf8("显示："), this));
  row->addWidget(RadioButton1);
  row->addWidget(RadioButton2);
  row->addStretch(1);
  layout->addLayout(row);
  // The two are exclusive: a toggle of the second is a change of either.
  connect(RadioButton2, &QRadioButton::toggled, this, Application.Guarded([this] {
    SetKind(RadioButton2->isChecked() ? ckHours : ckTimeLine);
  }));
}

TChartView* TChartForm::CreateView() {
  // Made with its chart: a chart set later would leave the view's first one undeleted.
  auto* view = new TChartView(new QChart, Panel1);
  view->setMouseTracking(true);
  view->viewport()->setMouseTracking(true);
  view->OnHover = [this](double x, QPoint global) { Hover(x, global); };
  return view;
}

void TChartForm::CreateChart() {
  QChart* chart = ChartView1->chart();  // the view owns it, and it its series and axes
  chart->setLocale(QLocale());
  chart->setLocalizeNumbers(true);
  // Above the plot: the totals under the chart take a line per shown crawler, and a legend
  // below the plot would move away from the pointer that clicked one of its entries.
  chart->legend()->setAlignment(Qt::AlignTop);

  const std::size_t count = buckets_.BucketCount();
  // Smooth lines for the few points of short logs; thousands are drawn faster without.
  ChartView1->setRenderHint(QPainter::Antialiasing, count < 2 * kOutlineGroups);
  auto* axisX = axisX_ = new QCategoryAxis;
  axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axisX->setStartValue(-0.5);
  axisX->setRange(-0.5, std::max<double>(0.5, static_cast<double>(count) - 0.5));
  chart->addAxis(axisX, Qt::AlignBottom);
  // The ticks follow the plot's width: more of them in a wider window.
  connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
    if (static_cast<int>(plot.width()) != tickedWidth_) UpdateTimeAxis(plot.width());
  });
  UpdateTimeAxis(chart->plotArea().width() > 0 ? chart->plotArea().width() : 700);
  axisY_ = new QValueAxis;
  axisY_->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(axisY_, Qt::AlignLeft);

  for (std::size_t i = 0; i < series_.size(); ++i) {
    auto* series = new QLineSeries;
    series->setName(CrawlerName(i));
    series->replace(Outline(buckets_.counts[i]));
    series->setPen(QPen(QColor(kSeriesColors[i]), i == crawler_ ? 2.5 : 1.5));
    series->setPointsVisible(count <= 24);  // a lone bucket shows as a point
    series->setMarkerSize(6);
    chart->addSeries(series);
    series->attachAxis(axisX);
    series->attachAxis(axisY_);
    series_[i] = series;
  }
}

void TChartForm::CreateHoursChart() {
  QChart* chart = ChartView2->chart();  // the view owns it, and it its series and axes
  chart->setLocale(QLocale());
  chart->setLocalizeNumbers(true);
  chart->legend()->setAlignment(Qt::AlignTop);  // where the time line has it
  // Stacked: a hidden crawler's bars are of height 0 and take no room. The report's crawler
  // stands on the axis, first, so that its bars keep their shape as others are shown.
  auto* bars = new QStackedBarSeries;
  bars->setBarWidth(0.8);
  for (std::size_t i = 0; i < hourSets_.size(); ++i) {
    auto* set = new QBarSet(CrawlerName(i));
    set->setColor(QColor(kSeriesColors[i]));
    set->setPen(Qt::NoPen);  // a border would draw the empty bars of hidden crawlers as lines
    for (std::size_t hour = 0; hour < kDayHours; ++hour) set->append(0);
    hourSets_[i] = set;
  }
  bars->append(hourSets_[crawler_]);
  for (std::size_t i = 0; i < hourSets_.size(); ++i)
    if (i != crawler_) bars->append(hourSets_[i]);
  chart->addSeries(bars);
  auto* axisX = new QBarCategoryAxis;
  for (int hour = 0; hour < static_cast<int>(kDayHours); ++hour)
    axisX->append(QString::asprintf("%02d", hour));
  chart->addAxis(axisX, Qt::AlignBottom);
  bars->attachAxis(axisX);
  hoursAxisY_ = new QValueAxis;
  hoursAxisY_->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(hoursAxisY_, Qt::AlignLeft);
  bars->attachAxis(hoursAxisY_);
}

void TChartForm::ConnectLegends() {
  const QList<QLegendMarker*> lines = ChartView1->chart()->legend()->markers();
  for (std::size_t i = 0; i < series_.size(); ++i)
    for (QLegendMarker* marker :
         {lines[static_cast<qsizetype>(i)], BarMarker(ChartView2->chart(), hourSets_[i])})
      connect(marker, &QLegendMarker::clicked, this,
              Application.Guarded([this, i] { ShowSeries(i, !SeriesShown(i)); }));
  for (std::size_t i = 0; i < series_.size(); ++i) ShowSeries(i, i == crawler_);
}

void TChartForm::SetKind(TChartKind kind) {
  kind_ = kind;
  (kind == ckHours ? RadioButton2 : RadioButton1)->setChecked(true);
  Panel1->setCurrentWidget(kind == ckHours ? ChartView2 : ChartView1);
  QToolTip::hideText();
  UpdateAxisAndLabel();
}

void TChartForm::UpdateTimeAxis(qreal plotWidth) {
  tickedWidth_ = static_cast<int>(plotWidth);
  const std::size_t count = buckets_.BucketCount();
  for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
  if (count == 0) return;
  const std::int64_t first = buckets_.BucketMinute(0);
  const std::int64_t last = buckets_.BucketMinute(count - 1);
  const QFontMetrics metrics(axisX_->labelsFont());
  const int gap = metrics.horizontalAdvance(QStringLiteral("MM"));  // between two labels
  const std::vector<TTickStep> steps = TickSteps(buckets_.size);
  const double bucketMinutes = static_cast<double>(BucketMinutes(buckets_.size));
  // The axis runs from half a bucket before the first bucket's point to half one after the last.
  const double perMinute = plotWidth / (static_cast<double>(count) * bucketMinutes);
  const auto at = [&](std::int64_t tick) {
    return (static_cast<double>(tick - first) + bucketMinutes / 2) * perMinute;
  };
  std::vector<std::int64_t> ticks;
  QStringList labels;
  // The finest round step whose labels all fit side by side, or the coarsest.
  for (const TTickStep& step : steps) {
    if (static_cast<qreal>(TickCountAbout(step, first, last)) *
                (metrics.horizontalAdvance(u'0') * 4 + gap) >
            plotWidth &&
        &step != &steps.back())
      continue;  // cannot fit whatever its labels say
    ticks = TickMinutes(step, first, last);
    // A label is centred on its tick: one that would reach past an end of the axis goes (Qt
    // Charts would hide it), and the date it carried moves on to the next.
    for (;;) {
      labels = TickLabels(ticks, step);
      if (ticks.empty()) break;
      if (at(ticks.front()) < metrics.horizontalAdvance(labels.front()) / 2.0) {
        ticks.erase(ticks.begin());
      } else if (at(ticks.back()) + metrics.horizontalAdvance(labels.back()) / 2.0 > plotWidth) {
        ticks.pop_back();
      } else {
        break;
      }
    }
    int widest = 0;
    for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    if (static_cast<qreal>(ticks.size()) * (widest + gap) <= plotWidth) break;
  }
  // The axis keys its categories by label, and times of day recur on later days: a recurring
  // label is told apart by zero-width spaces, which draw nothing.
  QSet<QString> taken;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    QString label = labels[static_cast<qsizetype>(i)];
    while (taken.contains(label)) label += QChar(0x200B);
    taken.insert(label);
    axisX_->append(label, static_cast<double>(ticks[i] - first) / bucketMinutes);
  }
}

bool TChartForm::SeriesShown(std::size_t crawler) const {
  return series_[crawler]->isVisible();
}

void TChartForm::ShowSeries(std::size_t crawler, bool shown) {
  QXYSeries* series = series_[crawler];
  series->setVisible(shown);
  QBarSet* set = hourSets_[crawler];
  for (std::size_t hour = 0; hour < kDayHours; ++hour)
    set->replace(static_cast<int>(hour),
                 shown ? static_cast<qreal>(buckets_.hours[crawler][hour]) : 0.0);
  DimMarker(ChartView1->chart()->legend()->markers(series).value(0), series->color(), shown);
  DimMarker(BarMarker(ChartView2->chart(), set), set->color(), shown);
  UpdateTitles();
  UpdateAxisAndLabel();
}

void TChartForm::DimMarker(QLegendMarker* marker, QColor color, bool shown) {
  // A hidden series keeps its marker, dimmed, so that a click can show it again.
  if (!marker) return;
  marker->setVisible(true);
  QColor text = marker->labelBrush().color();
  text.setAlphaF(shown ? 1.0f : 0.4f);
  marker->setLabelBrush(text);
  color.setAlphaF(shown ? 1.0f : 0.25f);
  marker->setBrush(color);
}

void TChartForm::UpdateTitles() {
  static constexpr std::array<const char*, 7> kEach = {
      "每分钟", "每 5 分钟", "每 10 分钟", "每 15 分钟", "每小时", "每天", "每周（从周一起）"};
  QStringList names;
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i)) names << CrawlerName(i);
  const QString whose = names.isEmpty() ? QString() : names.join(Utf8("、")) + Utf8(" 的");
  ChartView1->chart()->setTitle(whose + Utf8("访问次数，") +
                                Utf8(kEach[static_cast<std::size_t>(buckets_.size)]));
  ChartView2->chart()->setTitle(whose + Utf8("访问次数，按一天中的小时（各天合计）"));
}

void TChartForm::UpdateAxisAndLabel() {
  const QLocale locale;
  std::int64_t top = 0;
  TTimeBuckets::THours stacked{};
  const bool hours = kind_ == ckHours;
  QStringList totals;
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (!SeriesShown(i)) continue;
    const std::vector<std::int64_t>& counts = buckets_.counts[i];
    if (!counts.empty()) top = std::max(top, *std::max_element(counts.begin(), counts.end()));
    for (std::size_t hour = 0; hour < kDayHours; ++hour) stacked[hour] += buckets_.hours[i][hour];
    const std::int64_t apart = hours ? buckets_.withoutHour[i] : buckets_.unreadable[i];
    totals << CrawlerName(i) + Utf8("：共 ") +
                  locale.toString(buckets_.Dated(i) + buckets_.unreadable[i]) +
                  Utf8(hours ? " 次访问，其中时间读不出小时的 " : " 次访问，其中时间无法读取的 ") +
                  locale.toString(apart) + Utf8(" 次");
  }
  SetAxisTop(axisY_, top);
  SetAxisTop(hoursAxisY_, *std::max_element(stacked.begin(), stacked.end()));
  QString zones;
  for (const int zone : buckets_.zones)
    zones += (zones.isEmpty() ? QString() : Utf8("、")) + ZoneText(zone);
  if (buckets_.moreZones) zones += Utf8(" 等");
  QStringList lines;
  if (!totals.isEmpty()) lines << totals.join(Utf8("；\n")) + Utf8("。");
  if (!zones.isEmpty()) lines << Utf8("时间按日志所记的时区 ") + zones + Utf8(" 显示，未换算。");
  Label1->setText(lines.join(u'\n'));
}

QString TChartForm::BucketText(std::size_t bucket) const {
  if (bucket >= buckets_.BucketCount()) return {};
  const QLocale locale;
  const QDateTime start = MinuteStart(buckets_.BucketMinute(bucket));
  QString text;
  switch (buckets_.size) {
    case bsMinute:
    case bsFiveMinutes:
    case bsTenMinutes:
    case bsQuarterHour:
    case bsHour:
      text = locale.toString(start.date(), QLocale::ShortFormat) + u' ' +
             TimeText(locale, start.time()) + Utf8(" – ") +
             TimeText(locale,
                      start.time().addSecs(static_cast<int>(60 * BucketMinutes(buckets_.size))));
      break;
    case bsDay:
      text = locale.toString(start.date(), QLocale::ShortFormat);
      break;
    case bsWeek:
      text = locale.toString(start.date(), QLocale::ShortFormat) + Utf8(" – ") +
             locale.toString(start.date().addDays(6), QLocale::ShortFormat);
      break;
  }
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i))
      text += u'\n' + CrawlerName(i) + Utf8("：") + locale.toString(buckets_.counts[i][bucket]) +
              Utf8(" 次");
  return text;
}

QString TChartForm::HourText(std::size_t hour) const {
  if (hour >= kDayHours) return {};
  const QLocale locale;
  const QTime start(static_cast<int>(hour), 0);
  QString text = TimeText(locale, start) + Utf8(" – ") + TimeText(locale, start.addSecs(3600));
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i))
      text += u'\n' + CrawlerName(i) + Utf8("：") + locale.toString(buckets_.hours[i][hour]) +
              Utf8(" 次");
  return text;
}

void TChartForm::Hover(double x, QPoint global) {
  const double at = std::round(x);
  const auto index = static_cast<std::size_t>(std::max(at, 0.0));
  const QString text = at < 0 ? QString() : kind_ == ckHours ? HourText(index) : BucketText(index);
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(global, text, ChartView1);
}

QString TChartForm::CountsText() const {
  QString text = Utf8("时段");
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i)) text += u'\t' + CrawlerName(i);
  text += u'\n';
  for (std::size_t b = 0; b < buckets_.BucketCount(); ++b) {
    text += MinuteStart(buckets_.BucketMinute(b)).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (std::size_t i = 0; i < series_.size(); ++i)
      if (SeriesShown(i)) text += u'\t' + QString::number(buckets_.counts[i][b]);
    text += u'\n';
  }
  text += Utf8("时间无法读取");
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i)) text += u'\t' + QString::number(buckets_.unreadable[i]);
  return text + u'\n';
}

QString TChartForm::HoursText() const {
  QString text = Utf8("小时");
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i)) text += u'\t' + CrawlerName(i);
  text += u'\n';
  for (std::size_t hour = 0; hour < kDayHours; ++hour) {
    text += QString::asprintf("%02d", static_cast<int>(hour));
    for (std::size_t i = 0; i < series_.size(); ++i)
      if (SeriesShown(i)) text += u'\t' + QString::number(buckets_.hours[i][hour]);
    text += u'\n';
  }
  text += Utf8("时间读不出小时");
  for (std::size_t i = 0; i < series_.size(); ++i)
    if (SeriesShown(i)) text += u'\t' + QString::number(buckets_.withoutHour[i]);
  return text + u'\n';
}

void TChartForm::CopyToClipboard() const {
  auto* mime = new QMimeData;
  const bool hours = kind_ == ckHours;
  mime->setImageData((hours ? ChartView2 : ChartView1)->grab().toImage());
  mime->setText(hours ? HoursText() : CountsText());
  QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace vemblow
