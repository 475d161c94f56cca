#include "PagesModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "WindowTexts.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

constexpr std::array<const char*, TPagesModel::pcCount> kTitles = {"页面", "方法", "访问次数",
                                                                   "最后访问时间", "最后状态码"};

/// A status for sorting: the codes in order, none after them.
int StatusRank(TStatus status) {
  return status == kNoStatus ? kStatusHigh + 1 : status;
}

/// The methods of a page that the view shows: a visit whose method its cells do not tell counts
/// only where no visit's does.
TMethods ShownMethods(TMethods methods) {
  constexpr auto kUnknown = static_cast<TMethods>(1u << mtUnknown);
  return methods == kUnknown ? methods : static_cast<TMethods>(methods & ~kUnknown);
}

/// Methods for sorting: by how many, then by which.
int MethodsRank(TMethods methods) {
  methods = ShownMethods(methods);
  return std::popcount(methods) << mtCount | methods;
}

/// A page's methods as the view shows them: their names in TMethod's order, "-" for none known.
QString MethodsText(TMethods methods) {
  methods = ShownMethods(methods);
  QString text;
  for (std::size_t m = 0; m < mtCount; ++m) {
    if ((methods >> m & 1u) == 0) continue;
    if (!text.isEmpty()) text += u' ';
    text += m < mtOther    ? QString::fromLatin1(kMethodNames[m])
            : m == mtOther ? Utf8("其他")
                           : QStringLiteral("-");
  }
  return text;
}

/// How the titles name a choice of statuses: "404", "5xx", or none.
QString StatusesName(TStatusRange statuses) {
  if (statuses.IsClass()) return QString::number(statuses.low / 100) + QStringLiteral("xx");
  return QString::fromLatin1(StatusText(statuses.low));
}

/// Sorts `items` stably by `less`: runs sorted side by side, then merged in pairs side by side,
/// so that a million keys sort in a fraction of the time one thread takes.
template <class T, class TLess>
void SortInParts(std::vector<T>& items, const TLess& less) {
  constexpr std::size_t kLeastRun = std::size_t{1} << 14;
  const std::size_t runs = std::clamp<std::size_t>(items.size() / kLeastRun, 1,
                                                   static_cast<std::size_t>(RunnableCpus()));
  std::vector<std::size_t> bounds(runs + 1);
  for (std::size_t r = 0; r <= runs; ++r) bounds[r] = PartRange(items.size(), r, runs).first;
  bounds[runs] = items.size();
  RunInParts(runs, [&](std::size_t r) {
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(bounds[r]),
                     items.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]), less);
  });
  std::vector<T> merged(items.size());
  while (bounds.size() > 2) {
    const std::size_t pairs = (bounds.size() - 1) / 2;
    RunInParts(pairs, [&](std::size_t p) {
      const auto at = [&](std::size_t i) { return static_cast<std::ptrdiff_t>(bounds[i]); };
      std::merge(items.begin() + at(2 * p), items.begin() + at(2 * p + 1),
                 items.begin() + at(2 * p + 1), items.begin() + at(2 * p + 2),
                 merged.begin() + at(2 * p), less);
    });
    // A run left over without a partner moves as it is.
    if ((bounds.size() - 1) % 2 == 1)
      std::copy(items.begin() + static_cast<std::ptrdiff_t>(bounds[bounds.size() - 2]), items.end(),
                merged.begin() + static_cast<std::ptrdiff_t>(bounds[bounds.size() - 2]));
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < bounds.size(); i += 2) next.push_back(bounds[i]);
    if (next.back() != items.size()) next.push_back(items.size());
    bounds = std::move(next);
    items.swap(merged);
  }
}

/// A key with its first bytes beside it, as numbers that order as the bytes do, so that
/// comparing two keys seldom reads their bytes: sorting then reads memory in order.
struct TKeyed {
  static constexpr std::size_t kWords = 4;
  std::array<std::uint64_t, kWords> prefix;
  std::uint32_t key;
};

TKeyed Keyed(std::string_view key, std::uint32_t index) {
  TKeyed keyed{{}, index};
  for (std::size_t w = 0; w < TKeyed::kWords; ++w) {
    unsigned char bytes[8] = {};
    if (key.size() > w * 8)
      std::memcpy(bytes, key.data() + w * 8, std::min<std::size_t>(key.size() - w * 8, 8));
    for (const unsigned char byte : bytes) keyed.prefix[w] = keyed.prefix[w] << 8 | byte;
  }
  return keyed;
}

}  // namespace

TPagesModel::TPagesModel(const TPageReport& report, QObject* parent)
    : QAbstractTableModel(parent), report_(report), order_(report.Size()) {
  std::iota(order_.begin(), order_.end(), 0u);
  shown_ = order_;
}

std::optional<TStatusRange> TPagesModel::StatusChoice() const noexcept {
  return byStatus_ ? std::optional(byStatus_->statuses) : std::nullopt;
}

int TPagesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TPagesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : pcCount;
}

QString TPagesModel::CellText(int row, int column) const {
  const std::uint32_t entry = shown_[static_cast<std::size_t>(row)];
  switch (column) {
    case pcKey:
      return cellText_.Display(report_.keys[KeyOf(entry)]);
    case pcMethods:
      return MethodsText(report_.methods[KeyOf(entry)]);
    case pcVisits:
      return QString::number(VisitsOf(entry));
    case pcTime:
      return cellText_.Display(LastTimeOf(entry));
    default:
      return QString::fromLatin1(StatusText(LastStatusOf(entry)));
  }
}

QString TPagesModel::Title(int column) const {
  if (!byStatus_ || column == pcKey || column == pcMethods)
    return Utf8(kTitles[static_cast<std::size_t>(column)]);
  const TStatusRange statuses = byStatus_->statuses;
  const bool none = statuses == TStatusRange::Code(kNoStatus);
  const QString name = StatusesName(statuses);
  switch (column) {
    case pcVisits:
      return none ? Utf8("没有状态码的次数") : Utf8("得到 ") + name + Utf8(" 的次数");
    case pcTime:
      return none ? Utf8("最后没有状态码的时间") : Utf8("最后得到 ") + name + Utf8(" 的时间");
    default:
      return Utf8("最后得到的状态码");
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
  if (role == Qt::DisplayRole) return Title(section);
  // A first click shows the most visits, the latest visits and the most methods first.
  if (role == Qt::InitialSortOrderRole)
    return section == pcVisits || section == pcTime || section == pcMethods ? Qt::DescendingOrder
                                                                            : Qt::AscendingOrder;
  return {};
}

void TPagesModel::sort(int column, Qt::SortOrder order) {
  beginResetModel();
  std::iota(order_.begin(), order_.end(), 0u);
  const bool down = order == Qt::DescendingOrder;
  const auto by = [&](const auto& value) {
    SortInParts(order_, [&](std::uint32_t a, std::uint32_t b) {
      return down ? value(b) < value(a) : value(a) < value(b);
    });
  };
  switch (column) {
    case pcKey: {
      // Keys are distinct: by their first bytes, and by all of them only where those are equal.
      std::vector<TKeyed> keyed(order_.size());
      const std::size_t parts =
          std::clamp<std::size_t>(keyed.size() >> 14, 1, static_cast<std::size_t>(RunnableCpus()));
      RunInParts(parts, [&](std::size_t part) {
        const auto [first, last] = PartRange(keyed.size(), part, parts);
        for (std::size_t i = first; i < last; ++i)
          keyed[i] = Keyed(report_.keys[KeyOf(static_cast<std::uint32_t>(i))],
                           static_cast<std::uint32_t>(i));
      });
      const auto less = [&](const TKeyed& a, const TKeyed& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return report_.keys[KeyOf(a.key)] < report_.keys[KeyOf(b.key)];
      };
      SortInParts(keyed,
                  [&](const TKeyed& a, const TKeyed& b) { return down ? less(b, a) : less(a, b); });
      for (std::size_t i = 0; i < keyed.size(); ++i) order_[i] = keyed[i].key;
      break;
    }
    case pcMethods:
      by([&](std::uint32_t e) { return MethodsRank(report_.methods[KeyOf(e)]); });
      break;
    case pcVisits:
      by([&](std::uint32_t e) { return VisitsOf(e); });
      break;
    case pcTime:
      by([&](std::uint32_t e) { return LastVisitOf(e); });
      break;
    case pcStatus:
      by([&](std::uint32_t e) { return StatusRank(LastStatusOf(e)); });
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

void TPagesModel::SetStatusChoice(std::optional<TStatusRange> statuses) {
  if (statuses == StatusChoice()) return;
  beginResetModel();
  byStatus_.reset();
  if (statuses) byStatus_ = PagesWithStatus(report_, *statuses);
  order_.resize(EntryCount());
  std::iota(order_.begin(), order_.end(), 0u);
  Refilter();
  endResetModel();
}

void TPagesModel::Refilter() {
  shown_.clear();
  for (const std::uint32_t entry : order_)
    if (text_.empty() || report_.keys[KeyOf(entry)].find(text_) != std::string_view::npos)
      shown_.push_back(entry);
}

QString TPagesModel::RowsText(const std::vector<int>& rows) const {
  QString text;
  for (int column = 0; column < pcCount; ++column)
    text += Title(column) + (column + 1 < pcCount ? u'\t' : u'\n');
  for (const int row : rows)
    for (int column = 0; column < pcCount; ++column)
      text += CellText(row, column) + (column + 1 < pcCount ? u'\t' : u'\n');
  return text;
}

}  // namespace vemblow
