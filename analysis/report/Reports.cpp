#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/CrawlerTable.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

using TCounts = std::array<std::int64_t, kCrawlerCount>;
// A row's key is its crawler's index, kCrawlerCount for none.
static_assert(kCrawlerCount < 256);

/// Runs work(part, first, last) over rows [0, rows) cut into parts, a part per 64 Ki rows.
/// Returns the number of parts, at most kMostRowParts.
template <class TWork>
std::size_t InParts(std::int64_t rows, TWork&& work) {
  const auto count = static_cast<std::size_t>(rows);
  const std::size_t parts = RowParts(count, std::size_t{1} << 16);
  RunRowParts(count, parts, [&](std::size_t part, std::size_t first, std::size_t last) {
    work(part, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last));
  });
  return parts;
}

/// Whether no two names of CrawlerNames are the same, so that a name's index tells its bytes.
bool CrawlerNamesDistinct() {
  for (std::size_t i = 0; i < CrawlerNames.size(); ++i)
    for (std::size_t j = i + 1; j < CrawlerNames.size(); ++j)
      if (CrawlerNames[i].View() == CrawlerNames[j].View()) return false;
  return true;
}

/// Row numbers, written in place by the parts that find them.
struct TRowList {
  std::unique_ptr<std::int64_t[]> rows;  // left untouched where no part writes
  std::size_t count = 0;
  std::span<const std::int64_t> View() const { return {rows.get(), count}; }
};

/// The rows whose crawler is `name`, in order, found by reading the table: for a name that is
/// none of the crawlers' (their rows are known from the count's keys). The same address settles
/// a cell without comparing bytes. Each part writes its finds from its own first row on, in room
/// taken once for all rows, so that no thread grows a vector (whose freed memory would cost
/// every thread a TLB flush); the parts are closed up afterwards.
TRowList RowsOf(std::string_view name, const TStringGrid& visits) {
  TRowList list;
  list.rows.reset(new std::int64_t[static_cast<std::size_t>(visits.RowCount())]);
  std::array<std::pair<std::int64_t, std::size_t>, kMostRowParts> found{};  // first row, count
  const std::size_t parts =
      InParts(visits.RowCount(), [&](std::size_t part, std::int64_t first, std::int64_t last) {
        std::int64_t* out = list.rows.get() + first;
        std::size_t count = 0;
        visits.VisitColumn(vcCrawler, first, last, [&](std::int64_t v, std::string_view crawler) {
          if ((crawler.data() == name.data() && crawler.size() == name.size()) || crawler == name)
            out[count++] = v;
        });
        found[part] = {first, count};
      });
  for (std::size_t part = 0; part < parts; ++part) {
    std::memmove(list.rows.get() + list.count, list.rows.get() + found[part].first,
                 found[part].second * sizeof(std::int64_t));
    list.count += found[part].second;
  }
  return list;
}

}  // namespace

/// The crawler of each visit-table row as an index into CrawlerNames (kCrawlerCount where none
/// equals it),
/// and the visits per crawler, for one state of the visit table and of CrawlerNames.
struct TLogAnalysis::TCrawlerRows {
  const TStringGrid* grid = nullptr;  // none until found
  std::uint64_t generation = 0;
  std::array<std::string, kCrawlerCount> names;
  std::unique_ptr<std::uint8_t[]> keys;  // a key per row: room for `room`, `rows` in use
  std::size_t room = 0;
  std::size_t rows = 0;
  std::span<const std::uint8_t> Keys() const { return {keys.get(), rows}; }
  std::array<std::int64_t, kCrawlerCount> counts{};
};

TLogAnalysis::TLogAnalysis() : crawlerRows_(std::make_unique<TCrawlerRows>()) {}
TLogAnalysis::~TLogAnalysis() = default;

const TLogAnalysis::TCrawlerRows& TLogAnalysis::CrawlerRowsOf(const TStringGrid& visits) const {
  TCrawlerRows& found = *crawlerRows_;
  const auto sameNames = [&] {
    for (std::size_t i = 0; i < CrawlerNames.size(); ++i)
      if (found.names[i] != CrawlerNames[i].View()) return false;
    return true;
  };
  if (found.grid == &visits && found.generation == visits.Generation() && sameNames()) return found;
  found.grid = nullptr;  // until found in full
  // Room is taken without clearing it, so that its pages fault in on the threads that fill it,
  // and kept for the next table unless that is much smaller.
  const auto rows = static_cast<std::size_t>(visits.RowCount());
  if (found.room < rows || found.room / 4 > rows) {
    found.keys.reset();
    found.room = 0;
    found.keys.reset(new std::uint8_t[rows]);
    found.room = rows;
  }
  found.rows = rows;
  std::array<TCounts, kMostRowParts> partCounts{};
  const TCrawlerViews names = CrawlerViews();
  const std::size_t parts =
      InParts(visits.RowCount(), [&](std::size_t part, std::int64_t first, std::int64_t last) {
        // Counted in locals and written through a pointer of its own: a byte store may alias
        // anything, and would make the compiler reload the counts and the vector every row.
        TCounts counts{};
        std::uint8_t* const keys = found.keys.get();
        TCrawlerIndexOf indexOf(names);
        visits.VisitColumn(vcCrawler, first, last, [&](std::int64_t row, std::string_view crawler) {
          const std::size_t i = indexOf(crawler);
          keys[row] = static_cast<std::uint8_t>(i);
          if (i < counts.size()) ++counts[i];
        });
        partCounts[part] = counts;
      });
  found.counts = {};
  for (std::size_t part = 0; part < parts; ++part)
    for (std::size_t i = 0; i < found.counts.size(); ++i) found.counts[i] += partCounts[part][i];
  for (std::size_t i = 0; i < CrawlerNames.size(); ++i)
    found.names[i] = std::string(CrawlerNames[i].View());
  found.generation = visits.Generation();
  found.grid = &visits;
  return found;
}

void TLogAnalysis::CountVisits(const TStringGrid& visits, TStringGrid& summary) const {
  SetGridRows(kCrawlerCount, summary);
  summary.Cells(0, 0) = InterfaceText("搜索引擎");
  summary.SetColWidth(0, 100);
  summary.Cells(1, 0) = InterfaceText("次数");
  summary.SetColWidth(1, 100);
  // Counted in 64 bits and written once; the same as adding 1 to the cell's text per visit.
  const TCounts counts = CrawlerRowsOf(visits).counts;
  for (std::size_t i = 0; i < CrawlerNames.size(); ++i) {
    const auto row = static_cast<std::int64_t>(i) + 1;
    summary.Cells(0, row) = CrawlerNames[i];
    summary.Cells(1, row) = TText::Copy(std::to_string(counts[i]));
  }
}

void TLogAnalysis::ShowCrawlerVisits(const TText& name, const TStringGrid& visits,
                                     TStringGrid& listing) const {
  static constexpr std::array<int, 4> kWidths = {60, 110, 80, 450};
  static constexpr std::array<std::string_view, 4> kTitles = {"搜索引擎", "访问时间", "来自",
                                                              "访问页面"};
  for (int c = 0; c < 4; ++c) listing.SetColWidth(c, kWidths[static_cast<std::size_t>(c)]);
  for (int c = 0; c < 4; ++c)
    listing.Cells(c, 0) = InterfaceText(kTitles[static_cast<std::size_t>(c)]);
  if (listing.RowCount() == 1 && listing.ColCount() == visits.ColCount()) {
    // The usual case, in bulk: the same rows as copying cell by cell, sharing the bytes. Rows
    // of one of the crawlers are known from the count that came before.
    const std::size_t key = CrawlerIndexIn(name.View(), CrawlerViews());
    if (key < CrawlerNames.size() && CrawlerNamesDistinct()) {
      listing.AppendRowsWhere(visits, CrawlerRowsOf(visits).Keys(), static_cast<std::uint8_t>(key));
      return;
    }
    listing.AppendRowsFrom(visits, RowsOf(name.View(), visits).View());
    return;
  }
  std::int64_t out = 1;
  for (std::int64_t v = 0; v < visits.RowCount(); ++v) {
    if (visits.CellView(vcCrawler, v) != name.View()) continue;
    SetGridRows(out, listing);
    for (int c = 0; c < visits.ColCount(); ++c) listing.Cells(c, out) = visits.Cell(c, v);
    ++out;
  }
}

}  // namespace vemblow
