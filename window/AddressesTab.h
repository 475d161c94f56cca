#pragma once
// The addresses of one crawler's visits, each checked on request by a reverse and a forward
// lookup through the system's resolver: a page of a crawler's report.

#include <QAbstractTableModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/crawlers/AddressChecker.h"
#include "platform/base/StringGrid.h"

namespace vemblow {

/// The table of a crawler's distinct addresses, most visits first (the first visited first
/// among equals): the address, its visits, the verdict, the host name and why an impostor is
/// one, the last three empty until the address's result arrives. An impostor's verdict and
/// reason tell the reason in full as their tooltip.
class TAddressModel final : public QAbstractTableModel {
 public:
  enum TColumn : int { acAddress = 0, acVisits, acVerdict, acHost, acReason, acCount };

  /// `addresses` in the order of their first visit, of a crawler with `domains`.
  TAddressModel(std::vector<TAddressVisits> addresses, std::span<const std::string_view> domains,
                QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  /// The addresses' texts, in the model's row order, as the checker takes them.
  std::vector<std::string> AddressTexts() const;
  std::int64_t Visits(int row) const { return rows_[static_cast<std::size_t>(row)].visits; }
  /// Sets the results of rows, each (row, result); one dataChanged over the rows they span.
  void SetResults(const std::vector<std::pair<std::size_t, TAddressResult>>& results);
  /// Empties every row's verdict and host.
  void ClearResults();
  /// Whether row `row` has a result.
  bool HasResult(int row) const { return results_[static_cast<std::size_t>(row)].has_value(); }
  const TAddressResult& Result(int row) const { return *results_[static_cast<std::size_t>(row)]; }
  /// Whether row `a` sorts in front of row `b` by column `column`, ascending: addresses as
  /// addresses (IPv4 by their numbers, then IPv6, then cells that are none, by their bytes),
  /// visits as numbers, verdicts in the order 已核实, 冒充, 无应答, 无法核对, host names by their
  /// bytes, reasons in their order; a row without a result after those with one.
  bool Less(int a, int b, int column) const;

 private:
  /// Where a row's address sorts: its family (IPv4 0, IPv6 1, none 2) and bytes.
  struct TAddressKey {
    int family = 2;
    std::array<std::uint8_t, 16> bytes{};
    auto operator<=>(const TAddressKey&) const = default;
  };
  QVariant ToolTip(std::size_t row, int column) const;

  std::span<const std::string_view> domains_;
  std::vector<TAddressVisits> rows_;
  std::vector<QString> shown_;  // the addresses as the view draws them
  std::vector<TAddressKey> keys_;
  std::vector<std::optional<TAddressResult>> results_;
};

/// The table's rows in the order the user chose by a click on a column's title (a second turns
/// it round; visits start with the most), kept as results arrive; equal rows stay in the
/// model's order.
class TAddressSortModel final : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

/// The verdict as the window names it.
QString VerdictText(TVerdict verdict);
/// Why an impostor is one, in a few words; empty for kNone.
QString ReasonText(TImpostorReason reason);

/// The Addresses page of one crawler: its distinct addresses over the visit table as it was when
/// the page was made (later imports leave it as it is), a button that starts the check, one
/// that stops it, a progress count, and the visits per verdict above the table; when the check
/// pauses for the system's resolver does not answer, a note that says so and a button that goes
/// on beside them. Results arrive
/// from the checker's threads and are shown in batches on a timer, so the window stays
/// responsive however many there are. Nothing is looked up until the start button is pressed.
/// Ctrl+C in the table puts its selected rows on the clipboard.
class TAddressesTab final : public QWidget {
  Q_OBJECT

 public:
  /// `name` is the crawler's token; `lookups` the run's lookups, shared by every page.
  TAddressesTab(QWidget* parent, const TText& name, const TStringGrid& visits,
                std::shared_ptr<TLookups> lookups);
  /// Stops a check still running.
  ~TAddressesTab() override;

  QLabel* Label1;        ///< the visits per verdict
  QLabel* Label2;        ///< where the addresses go when checked
  QPushButton* Button1;  ///< starts the check
  QPushButton* Button2;  ///< stops it
  QLabel* Label3;        ///< that the check paused, for the resolver does not answer
  QPushButton* Button3;  ///< goes on with the paused check
  QProgressBar* ProgressBar1;
  QTableView* TableView1;
  /// The addresses in the model's order, which the check's indexes follow; TableView1 shows them
  /// through a sorting model.
  TAddressModel* Model() const noexcept { return model_; }

  /// Starts checking every address anew (answers the run already has come at once).
  void Button1Click();
  /// Stops the check; the results so far stay.
  void Button2Click();
  /// Goes on with the paused check.
  void Button3Click();
  /// Whether a check runs, paused or not.
  bool Checking() const noexcept { return checking_; }
  /// The selected rows as tab-separated text, as shown and in the order shown, under a title row.
  QString SelectedRowsText() const;

 private:
  void CreateCheckBar(QVBoxLayout* layout);
  void CreateTable(QVBoxLayout* layout);
  void CreateNote(QVBoxLayout* layout);
  void ConnectControls();
  /// Takes the results that arrived since the last call into the model, the totals and the
  /// progress; shows a pause; ends the check after the last.
  void TakeResults();
  void ShowTotals();
  void SetChecking(bool checking);
  void ShowPaused(bool paused);

  TText name_;
  TAddressModel* model_;
  TAddressSortModel* sorted_;  // model_ as TableView1 shows it
  TAddressChecker checker_;
  QTimer* timer_;  // takes the results while a check runs
  bool checking_ = false;
  std::size_t taken_ = 0;                             // results of the current check in the model
  std::array<std::int64_t, kVerdictCount> visits_{};  // visits per verdict so far

  std::mutex mutex_;  // guards the three below, which the checker's threads fill
  std::vector<std::pair<std::size_t, TAddressResult>> arrived_;
  bool done_ = false;
  bool paused_ = false;  // the check paused since the last TakeResults
};

}  // namespace vemblow
