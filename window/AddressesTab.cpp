#include "AddressesTab.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "WindowTexts.h"
#include "platform/qt/Application.h"
#include "platform/qt/StringGridText.h"

namespace vemblow {

namespace {

/// How often the results that arrived are taken into the table while a check runs.
constexpr int kTakeEveryMs = 50;

/// An address as RFC 5952 writes it: IPv4 in dotted decimal; IPv6 in lower-case hex groups
/// without leading zeros, the first longest run of two or more zero groups as "::".
QString AddressText(const TIpAddress& address) {
  const auto& b = address.bytes;
  if (address.family == TIpAddress::kV4)
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
  std::array<unsigned, 8> groups{};
  for (std::size_t g = 0; g < 8; ++g) groups[g] = unsigned{b[2 * g]} << 8 | b[2 * g + 1];
  std::size_t runAt = 8;
  std::size_t runLength = 1;  // a lone zero group is written as 0
  for (std::size_t g = 0; g < 8;) {
    std::size_t end = g;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - g > runLength) {
      runAt = g;
      runLength = end - g;
    }
    g = end == g ? g + 1 : end;
  }
  QString text;
  for (std::size_t g = 0; g < 8; ++g) {
    if (g == runAt) {
      text += QStringLiteral("::");
      g += runLength - 1;
      continue;
    }
    if (!text.isEmpty() && !text.endsWith(u':')) text += u':';
    text += QString::number(groups[g], 16);
  }
  return text;
}

}  // namespace

QString VerdictText(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::kVerified:
      return Utf8("已核实");
    case TVerdict::kImpostor:
      return Utf8("冒充");
    case TVerdict::kNoAnswer:
      return Utf8("无应答");
    case TVerdict::kUnchecked:
      break;
  }
  return Utf8("无法核对");
}

QString ReasonText(TImpostorReason reason) {
  switch (reason) {
    case TImpostorReason::kNoName:
      return Utf8("地址没有主机名");
    case TImpostorReason::kOutsideDomains:
      return Utf8("主机名不在其域名内");
    case TImpostorReason::kNameUnresolved:
      return Utf8("主机名查不到地址");
    case TImpostorReason::kOtherAddresses:
      return Utf8("主机名查回的是别的地址");
    case TImpostorReason::kNone:
      break;
  }
  return {};
}

TAddressModel::TAddressModel(std::vector<TAddressVisits> addresses,
                             std::span<const std::string_view> domains, QObject* parent)
    : QAbstractTableModel(parent), domains_(domains), results_(addresses.size()) {
  std::vector<std::size_t> order(addresses.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return addresses[a].visits > addresses[b].visits;
  });
  TCellText text;
  for (std::size_t at : order) {
    shown_.push_back(text.Display(addresses[at].address.View()));
    TIpAddress ip;
    TAddressKey& key = keys_.emplace_back();
    if (ParseIpAddress(addresses[at].address.View(), ip)) {
      key.family = ip.family == TIpAddress::kV4 ? 0 : 1;
      key.bytes = ip.bytes;
    }
    rows_.push_back(std::move(addresses[at]));
  }
}

int TAddressModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TAddressModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : acCount;
}

QVariant TAddressModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::TextAlignmentRole && index.column() == acVisits)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::ToolTipRole) return ToolTip(row, index.column());
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case acAddress:
      return shown_[row];
    case acVisits:
      return QString::number(rows_[row].visits);
    case acVerdict:
      return results_[row] ? VerdictText(results_[row]->verdict) : QString();
    case acHost:
      return results_[row] ? QString::fromUtf8(results_[row]->host) : QString();
    case acReason:
      return results_[row] ? ReasonText(results_[row]->reason) : QString();
    default:
      return {};
  }
}

QVariant TAddressModel::ToolTip(std::size_t row, int column) const {
  if ((column != acVerdict && column != acReason) || !results_[row]) return {};
  const TAddressResult& result = *results_[row];
  const QString host = QString::fromUtf8(result.host);
  switch (result.reason) {
    case TImpostorReason::kNoName:
      return Utf8("按地址反查主机名，域名服务器答复这个地址没有主机名。");
    case TImpostorReason::kOutsideDomains: {
      QStringList domains;
      for (const std::string_view domain : domains_)
        domains << QString::fromUtf8(domain.data(), static_cast<qsizetype>(domain.size()));
      return Utf8("反查得到的主机名 ") + host + Utf8(" 不在其制作者公布的域名（") +
             domains.join(Utf8("、")) + Utf8("）之内。");
    }
    case TImpostorReason::kNameUnresolved:
      return Utf8("按主机名 ") + host +
             Utf8(" 查地址，域名服务器答复没有这个主机名，或它没有地址。");
    case TImpostorReason::kOtherAddresses: {
      QStringList back;
      for (const TIpAddress& address : result.forward) back << AddressText(address);
      return Utf8("按主机名 ") + host + Utf8(" 查回的地址是 ") + back.join(Utf8("、")) +
             Utf8("，不含 ") + shown_[row] + Utf8("。");
    }
    case TImpostorReason::kNone:
      break;
  }
  return {};
}

bool TAddressModel::Less(int a, int b, int column) const {
  const auto x = static_cast<std::size_t>(a);
  const auto y = static_cast<std::size_t>(b);
  // A row without a result, and one without a reason or host, sorts last.
  const auto rank = [](bool has, auto value) { return std::pair(!has, value); };
  switch (column) {
    case acAddress:
      if (keys_[x] != keys_[y] || keys_[x].family != 2) return keys_[x] < keys_[y];
      return rows_[x].address.View() < rows_[y].address.View();
    case acVisits:
      return rows_[x].visits < rows_[y].visits;
    case acVerdict: {
      // Verified first, then impostors, no answers and the unchecked.
      const auto order = [&](std::size_t r) {
        constexpr std::array<int, kVerdictCount> kOrder = {3, 0, 1, 2};  // by TVerdict
        return rank(results_[r].has_value(),
                    results_[r] ? kOrder[static_cast<std::size_t>(results_[r]->verdict)] : 0);
      };
      return order(x) < order(y);
    }
    case acHost: {
      const auto host = [&](std::size_t r) {
        const std::string_view name = results_[r] ? results_[r]->host : std::string_view();
        return rank(!name.empty(), name);
      };
      return host(x) < host(y);
    }
    case acReason: {
      const auto reason = [&](std::size_t r) {
        const TImpostorReason why = results_[r] ? results_[r]->reason : TImpostorReason::kNone;
        return rank(why != TImpostorReason::kNone, why);
      };
      return reason(x) < reason(y);
    }
    default:
      return a < b;
  }
}

bool TAddressSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return static_cast<const TAddressModel*>(sourceModel())
      ->Less(left.row(), right.row(), left.column());
}

QVariant TAddressModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= acCount) return {};
  // A first click on the visits' title shows the most first, as the pages' list does.
  if (role == Qt::InitialSortOrderRole)
    return section == acVisits ? Qt::DescendingOrder : Qt::AscendingOrder;
  if (role != Qt::DisplayRole) return {};
  static constexpr const char* kTitles[acCount] = {"地址", "访问次数", "结论", "主机名", "原因"};
  return Utf8(kTitles[section]);
}

std::vector<std::string> TAddressModel::AddressTexts() const {
  std::vector<std::string> texts;
  texts.reserve(rows_.size());
  for (const TAddressVisits& row : rows_) texts.push_back(row.address.ToString());
  return texts;
}

void TAddressModel::SetResults(const std::vector<std::pair<std::size_t, TAddressResult>>& results) {
  if (results.empty()) return;
  std::size_t first = results.front().first;
  std::size_t last = first;
  for (const auto& [row, result] : results) {
    results_[row] = result;
    first = std::min(first, row);
    last = std::max(last, row);
  }
  emit dataChanged(index(static_cast<int>(first), acVerdict),
                   index(static_cast<int>(last), acReason));
}

void TAddressModel::ClearResults() {
  std::fill(results_.begin(), results_.end(), std::nullopt);
  if (!rows_.empty()) emit dataChanged(index(0, acVerdict), index(rowCount() - 1, acReason));
}

TAddressesTab::TAddressesTab(QWidget* parent, const TText& name, const TStringGrid& visits,
                             std::shared_ptr<TLookups> lookups)
    : QWidget(parent),
      name_(TText::Copy(name.View())),
      model_(new TAddressModel(CrawlerAddresses(name, visits), CrawlerDomains(name.View()), this)),
      sorted_(new TAddressSortModel(this)),
      checker_(std::move(lookups)),
      timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("AddressesTab"));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Label1);
  CreateCheckBar(layout);
  CreateTable(layout);
  CreateNote(layout);
  ConnectControls();
  SetChecking(false);
  ShowTotals();
}

void TAddressesTab::CreateCheckBar(QVBoxLayout* layout) {
  auto* bar = new QHBoxLayout;
  Button1 = new QPushButton(Utf8("开始核对"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(Utf8("停止"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, model_->rowCount());
  ProgressBar1->setValue(0);
  ProgressBar1->setFormat(Utf8("已核对 %v / %m 个地址"));
  Label3 = new QLabel(Utf8("系统的域名解析器没有应答，核对已暂停。"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Button3 = new QPushButton(Utf8("继续"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  bar->addWidget(Button1);
  bar->addWidget(Button2);
  bar->addWidget(Label3);
  bar->addWidget(Button3);
  bar->addWidget(ProgressBar1, 1);
  layout->addLayout(bar);
}

void TAddressesTab::CreateTable(QVBoxLayout* layout) {
  TableView1 = new QTableView(this);
  TableView1->setObjectName(QStringLiteral("TableView1"));
  sorted_->setSourceModel(model_);
  TableView1->setModel(sorted_);
  TableView1->verticalHeader()->hide();
  TableView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  TableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableView1->horizontalHeader()->setStretchLastSection(true);
  // Room for the reason in the report's width; an IPv6 address or a name that is longer shows
  // whole as its column is widened.
  TableView1->setColumnWidth(TAddressModel::acAddress, 190);
  TableView1->setColumnWidth(TAddressModel::acVisits, 80);
  TableView1->setColumnWidth(TAddressModel::acVerdict, 70);
  TableView1->setColumnWidth(TAddressModel::acHost, 260);
  // The model's own order (most visits first) until a title is clicked, so that a first click
  // on the visits' shows the most first too.
  TableView1->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
  TableView1->horizontalHeader()->setSortIndicatorShown(true);
  TableView1->setSortingEnabled(true);
  layout->addWidget(TableView1, 1);
}

void TAddressesTab::CreateNote(QVBoxLayout* layout) {
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  QString note = Utf8(
      "核对时，每个地址先按地址反查主机名，再按主机名查回地址：这些地址和主机名会发给本机系统所用的"
      "域名解析服务。");
  if (CrawlerDomains(name_.View()).empty())
    note += Utf8("\n") + QString::fromUtf8(name_.View().data(), static_cast<int>(name_.Size())) +
            Utf8(" 的制作者没有公布其爬虫所用的域名，地址无法核对。");
  Label2->setText(note);
  layout->addWidget(Label2);
}

void TAddressesTab::ConnectControls() {
  connect(Button1, &QPushButton::clicked, this, Application.Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, Application.Guarded([this] { Button2Click(); }));
  connect(Button3, &QPushButton::clicked, this, Application.Guarded([this] { Button3Click(); }));
  timer_->setInterval(kTakeEveryMs);
  connect(timer_, &QTimer::timeout, this, Application.Guarded([this] { TakeResults(); }));
  auto* copy = new QShortcut(QKeySequence::Copy, TableView1, nullptr, nullptr,
                             Qt::WidgetWithChildrenShortcut);
  connect(copy, &QShortcut::activated, this,
          Application.Guarded([this] { QApplication::clipboard()->setText(SelectedRowsText()); }));
}

TAddressesTab::~TAddressesTab() {
  checker_.Stop();  // before the members its threads report into go
}

void TAddressesTab::Button1Click() {
  checker_.Stop();
  {
    const std::lock_guard lock(mutex_);
    arrived_.clear();
    done_ = false;
    paused_ = false;
  }
  model_->ClearResults();
  visits_ = {};
  taken_ = 0;
  ProgressBar1->setValue(0);
  checker_.Start(
      name_.View(), model_->AddressTexts(),
      [this](std::size_t index, const TAddressResult& result) {
        const std::lock_guard lock(mutex_);
        arrived_.emplace_back(index, result);
      },
      [this] {
        const std::lock_guard lock(mutex_);
        done_ = true;
      },
      [this] {
        const std::lock_guard lock(mutex_);
        paused_ = true;
      });
  SetChecking(true);
  ShowTotals();
}

void TAddressesTab::Button2Click() {
  checker_.Stop();
  TakeResults();  // those that arrived before the stop
  SetChecking(false);
}

void TAddressesTab::Button3Click() {
  checker_.Resume();
  ShowPaused(false);
}

QString TAddressesTab::SelectedRowsText() const {
  QModelIndexList rows = TableView1->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const QAbstractItemModel& shown = *TableView1->model();
  QString text;
  for (int col = 0; col < TAddressModel::acCount; ++col)
    text += (col > 0 ? Utf8("\t") : QString()) + shown.headerData(col, Qt::Horizontal).toString();
  for (const QModelIndex& row : rows) {
    text += u'\n';
    for (int col = 0; col < TAddressModel::acCount; ++col)
      text += (col > 0 ? Utf8("\t") : QString()) + shown.index(row.row(), col).data().toString();
  }
  return text;
}

void TAddressesTab::TakeResults() {
  std::vector<std::pair<std::size_t, TAddressResult>> arrived;
  bool done;
  bool paused;
  {
    const std::lock_guard lock(mutex_);
    arrived.swap(arrived_);
    done = done_;
    paused = std::exchange(paused_, false);
  }
  model_->SetResults(arrived);
  for (const auto& [row, result] : arrived)
    visits_[static_cast<std::size_t>(result.verdict)] += model_->Visits(static_cast<int>(row));
  taken_ += arrived.size();
  ProgressBar1->setValue(static_cast<int>(taken_));
  if (!arrived.empty()) ShowTotals();
  if (paused) ShowPaused(true);
  if (done) SetChecking(false);
}

void TAddressesTab::ShowTotals() {
  std::int64_t all = 0;
  for (int row = 0; row < model_->rowCount(); ++row) all += model_->Visits(row);
  std::int64_t checked = 0;
  QString text;
  for (TVerdict verdict :
       {TVerdict::kVerified, TVerdict::kImpostor, TVerdict::kNoAnswer, TVerdict::kUnchecked}) {
    const std::int64_t n = visits_[static_cast<std::size_t>(verdict)];
    checked += n;
    text += VerdictText(verdict) + Utf8(" ") + QString::number(n) + Utf8(" 次访问　");
  }
  text += Utf8("待核对 ") + QString::number(all - checked) + Utf8(" 次访问");
  Label1->setText(text);
}

void TAddressesTab::SetChecking(bool checking) {
  checking_ = checking;
  if (checking)
    timer_->start();
  else
    timer_->stop();
  Button1->setEnabled(!checking && model_->rowCount() > 0);
  Button2->setEnabled(checking);
  ShowPaused(false);
}

void TAddressesTab::ShowPaused(bool paused) {
  Label3->setVisible(paused);
  Button3->setVisible(paused);
}

}  // namespace vemblow
