#include "PagesModel.h"

#include <algorithm>
#include <numeric>

namespace vemblow {

namespace {

constexpr std::array<const char*, TPagesModel::pcCount> kTitles = {"页面", "访问次数",
                                                                   "最后访问时间", "最后状态码"};

/// A status for sorting: the codes in order, none after them.
int StatusRank(TStatus status) {
  return status == kNoStatus ? kStatusHigh + 1 : status;
}

}  // namespace

TPagesModel::TPagesModel(const TPageReport& report, QObject* parent)
    : QAbstractTableModel(parent), report_(report), order_(report.Size()) {
  std::iota(order_.begin(), order_.end(), 0u);
  shown_ = order_;
}

int TPagesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TPagesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : pcCount;
}

QString TPagesModel::CellText(int row, int column) const {
  const std::uint32_t key = KeyAt(row);
  switch (column) {
    case pcKey:
      return cellText_.Display(report_.keys[key]);
    case pcVisits:
      return QString::number(report_.visits[key]);
    case pcTime:
      return cellText_.Display(report_.lastTimes[key]);
    default:
      return QString::fromLatin1(StatusText(report_.lastStatuses[key]));
  }
}

QVariant TPagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellText(index.row(), index.column());
    case Qt::ToolTipRole:
      return index.column() == pcKey ? CellTip(CellText(index.row(), pcKey)) : QVariant();
    case Qt::TextAlignmentRole:
      return index.column() == pcVisits || index.column() == pcStatus
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TPagesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= pcCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kTitles[static_cast<std::size_t>(section)]);
  // A first click shows the most visits and the latest visits first.
  if (role == Qt::InitialSortOrderRole)
    return section == pcVisits || section == pcTime ? Qt::DescendingOrder : Qt::AscendingOrder;
  return {};
}

void TPagesModel::sort(int column, Qt::SortOrder order) {
  beginResetModel();
  std::iota(order_.begin(), order_.end(), 0u);
  const bool down = order == Qt::DescendingOrder;
  const auto by = [&](const auto& value) {
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return down ? value(b) < value(a) : value(a) < value(b);
    });
  };
  switch (column) {
    case pcKey:
      by([&](std::uint32_t k) { return report_.keys[k]; });
      break;
    case pcVisits:
      by([&](std::uint32_t k) { return report_.visits[k]; });
      break;
    case pcTime:
      by([&](std::uint32_t k) { return report_.lastVisits[k]; });
      break;
    case pcStatus:
      by([&](std::uint32_t k) { return StatusRank(report_.lastStatuses[k]); });
      break;
    default:
      break;
  }
  Refilter();
  endResetModel();
}

void TPagesModel::SetTextFilter(std::string bytes) {
  if (bytes == text_) return;
  beginResetModel();
  text_ = std::move(bytes);
  Refilter();
  endResetModel();
}

void TPagesModel::SetStatusFilter(std::optional<TStatus> status) {
  if (status == status_) return;
  beginResetModel();
  status_ = status;
  gotStatus_.assign(report_.Size(), 0);
  if (status_)
    for (const std::uint32_t key : KeysWithStatus(report_, *status_)) gotStatus_[key] = 1;
  Refilter();
  endResetModel();
}

void TPagesModel::Refilter() {
  shown_.clear();
  for (const std::uint32_t key : order_)
    if ((!status_ || gotStatus_[key]) &&
        (text_.empty() || report_.keys[key].find(text_) != std::string_view::npos))
      shown_.push_back(key);
}

QString TPagesModel::RowsText(const std::vector<int>& rows) const {
  QString text;
  for (int column = 0; column < pcCount; ++column)
    text += QString::fromUtf8(kTitles[static_cast<std::size_t>(column)]) +
            (column + 1 < pcCount ? u'\t' : u'\n');
  for (const int row : rows)
    for (int column = 0; column < pcCount; ++column)
      text += CellText(row, column) + (column + 1 < pcCount ? u'\t' : u'\n');
  return text;
}

}  // namespace vemblow
