#pragma once
// The crawler report: a window of its own per crawler and import, with the visits over time
// (where the build has the chart), the pages the crawler fetched, the responses it got and the
// addresses it came from, checked on request.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>

#include "AddressesTab.h"
#include "PagesModel.h"
#include "analysis/LogAnalysis.h"
#include "analysis/report/CrawlerReport.h"

namespace vemblow {

class TReportForm final : public QWidget {
  Q_OBJECT

 public:
  enum TReportTab : int { rtChart, rtPages, rtResponses, rtAddresses };

  /// `crawler` indexes CrawlerNames; `shownLogs` names the logs the visit table was read from,
  /// as the title shows them (TChartForm);
  /// `chart` (null in a build without the chart) becomes the first tab, `addresses` (none where
  /// null) the last. The reports are kept, so later imports leave the window as it was.
  TReportForm(QWidget* owner, std::size_t crawler, const QString& shownLogs, TPageReport pages,
              TResponseReport responses, QWidget* chart, TAddressesTab* addresses = nullptr);

  QTabWidget* PageControl1;
  QWidget* TabSheet1;        ///< the chart, or null
  QWidget* TabSheet2;        ///< the pages
  QWidget* TabSheet3;        ///< the responses
  TAddressesTab* TabSheet4;  ///< the addresses, or null
  QLineEdit* Edit1;          ///< keeps the pages whose key contains its text
  QLabel* Label1;            ///< how many pages are shown
  QWidget* Panel1;           ///< shown while the pages are those of one status
  QLabel* Label2;
  QPushButton* Button1;  ///< every page again
  QPushButton* Button2;  ///< back to the responses
  QTableView* ListView1;
  QTreeWidget* TreeView1;

  std::size_t Crawler() const noexcept { return crawler_; }
  const TPageReport& Pages() const noexcept { return pages_; }
  const TResponseReport& Responses() const noexcept { return responses_; }
  TPagesModel& PagesModel() const noexcept { return *model_; }

  /// Shows a tab, the keyboard focus on its first control in the tab order; the chart's is the
  /// pages' in a build without the chart, as is the addresses' in a report without them.
  void ShowTab(TReportTab tab);
  /// The pages as the visits that got a status of `statuses` make them, ranked by those
  /// visits (TPagesModel::SetStatusChoice), on the pages tab.
  void ShowPagesWithStatus(TStatusRange statuses);
  void ShowPagesWithStatus(TStatus status) { ShowPagesWithStatus(TStatusRange::Code(status)); }
  /// Every page again.
  void ShowAllPages();
  /// Puts the selected pages on the clipboard as tab-separated text with a title row.
  void CopyPages() const;

 protected:
  /// A check of the addresses still running stops with the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreatePagesTab();
  void CreatePagesFilter(QVBoxLayout* layout);
  void CreateStatusPanel(QVBoxLayout* layout);
  void CreatePagesView(QVBoxLayout* layout);
  void ConnectPagesTab();
  void CreateResponsesTab();
  void CreateResponsesTree();
  void FillResponsesTree();
  void UpdateCount();
  /// The statuses a row of TreeView1 counts.
  static TStatusRange StatusesOfItem(const QTreeWidgetItem& item);

  std::size_t crawler_;
  TPageReport pages_;
  TResponseReport responses_;
  TPagesModel* model_ = nullptr;
};

/// Whether `name` is one of CrawlerNames, so that a report of it opens.
bool IsCrawlerName(const TText& name);

/// Opens the report of the crawler named `name` over the visit table `visits` read from
/// the logs `shownLogs` names, with the statuses `analysis` kept for it, at `tab`, owned by `owner`
/// (closed with it); its addresses are checked through `lookups`, the run's. Null, opening
/// nothing, when `name` is none of CrawlerNames.
TReportForm* OpenCrawlerReport(QWidget* owner, const TLogAnalysis& analysis,
                               const TStringGrid& visits, const TText& name,
                               const QString& shownLogs, TReportForm::TReportTab tab,
                               std::shared_ptr<TLookups> lookups);

}  // namespace vemblow
