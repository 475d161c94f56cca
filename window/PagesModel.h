#pragma once
// The report window's table of pages: a model over a crawler's page report, or over its pages
// as the visits that got a chosen status make them, sorted and filtered by index arrays, so that
// a million keys cost no object per row.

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
  enum TColumn : int { pcKey, pcMethods, pcVisits, pcTime, pcStatus, pcCount };

  /// Shows every key of `report`, which outlives the model, in the report's order.
  TPagesModel(const TPageReport& report, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  /// Sorts the shown keys by a column, ties in the order they have without a sort; -1 is that
  /// order. The time column sorts by the last visit's place in the log, the methods' by how many
  /// there are, then by which.
  void sort(int column, Qt::SortOrder order) override;

  /// Keeps the keys whose bytes contain `bytes` (all for none).
  void SetTextFilter(std::string bytes);
  /// Shows the pages as the visits that got a status of `statuses` make them (PagesWithStatus):
  /// their such visits, the last one's time and status, in their order; nullopt for every key
  /// with all its visits, in the report's order.
  void SetStatusChoice(std::optional<TStatusRange> statuses);
  std::optional<TStatusRange> StatusChoice() const noexcept;

  std::size_t ShownCount() const noexcept { return shown_.size(); }
  /// The report's index of the key shown in `row`.
  std::uint32_t KeyAt(int row) const { return KeyOf(shown_[static_cast<std::size_t>(row)]); }
  /// The cell of `column` as the view shows it.
  QString CellText(int row, int column) const;
  /// The title of `column` as the view shows it: those of the figures name a chosen status.
  QString Title(int column) const;
  /// The titles, then `rows` (shown rows, in that order), as tab-separated lines.
  QString RowsText(const std::vector<int>& rows) const;

 private:
  // A row's entry: a key of the report, or with a status chosen an index of byStatus_.
  std::size_t EntryCount() const noexcept { return byStatus_ ? byStatus_->Size() : report_.Size(); }
  std::uint32_t KeyOf(std::uint32_t entry) const {
    return byStatus_ ? byStatus_->keys[entry] : entry;
  }
  std::int64_t VisitsOf(std::uint32_t entry) const {
    return byStatus_ ? byStatus_->visits[entry] : report_.visits[entry];
  }
  std::uint32_t LastVisitOf(std::uint32_t entry) const {
    return byStatus_ ? byStatus_->lastVisits[entry] : report_.lastVisits[entry];
  }
  std::string_view LastTimeOf(std::uint32_t entry) const {
    return byStatus_ ? report_.VisitTime(byStatus_->lastVisits[entry]) : report_.LastTime(entry);
  }
  TStatus LastStatusOf(std::uint32_t entry) const {
    return byStatus_ ? byStatus_->lastStatuses[entry] : report_.lastStatuses[entry];
  }
  void Refilter();

  const TPageReport& report_;
  std::optional<TStatusPages> byStatus_;
  std::vector<std::uint32_t> order_;  // every entry, in the sort's order
  std::vector<std::uint32_t> shown_;  // those of order_ that pass the text filter
  std::string text_;
  mutable TCellText cellText_;
};

}  // namespace vemblow
