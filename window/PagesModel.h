#pragma once
// The report window's table of pages: a model over a crawler's page report, sorted and filtered
// by index arrays, so that a million keys cost no object per row.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/report/CrawlerReport.h"
#include "platform/qt/StringGridText.h"

namespace vemblow {

class TPagesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn : int { pcKey, pcVisits, pcTime, pcStatus, pcCount };

  /// Shows every key of `report`, which outlives the model, in the report's order.
  TPagesModel(const TPageReport& report, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  /// Sorts the shown keys by a column, ties in the report's order; -1 is the report's order.
  /// The time column sorts by the last visit's place in the log.
  void sort(int column, Qt::SortOrder order) override;

  /// Keeps the keys whose bytes contain `bytes` (all for none).
  void SetTextFilter(std::string bytes);
  /// Keeps only the keys that got `status` on some visit; nullopt for every key.
  void SetStatusFilter(std::optional<TStatus> status);
  std::optional<TStatus> StatusFilter() const noexcept { return status_; }

  std::size_t ShownCount() const noexcept { return shown_.size(); }
  /// The report's index of the key shown in `row`.
  std::uint32_t KeyAt(int row) const { return shown_[static_cast<std::size_t>(row)]; }
  /// The cell of `column` as the view shows it.
  QString CellText(int row, int column) const;
  /// The titles, then `rows` (shown rows, in that order), as tab-separated lines.
  QString RowsText(const std::vector<int>& rows) const;

 private:
  void Refilter();

  const TPageReport& report_;
  std::vector<std::uint32_t> order_;  // every key, in the sort's order
  std::vector<std::uint32_t> shown_;  // those of order_ that pass the filters
  std::string text_;
  std::optional<TStatus> status_;
  std::vector<std::uint8_t> gotStatus_;  // per key, for status_
  mutable TCellText cellText_;
};

}  // namespace vemblow
