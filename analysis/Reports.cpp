#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "FastImport.h"
#include "LogAnalysis.h"

namespace vemblow {

namespace {

/// An interface text, in the user's code page.
TText UiText(std::string_view utf8) {
  return TText::Copy(AnsiCodePage().FromUtf8(utf8));
}

/// The first index whose name equals `crawler`, or CrawlerNames.size(). The import's cells
/// point at the names' own bytes, so comparing the address first settles most rows.
std::size_t CrawlerIndex(std::string_view crawler) {
  for (std::size_t i = 0; i < CrawlerNames.size(); ++i)
    if (crawler.data() == CrawlerNames[i].Data() && crawler.size() == CrawlerNames[i].Size())
      return i;
  for (std::size_t i = 0; i < CrawlerNames.size(); ++i)
    if (crawler == CrawlerNames[i].View()) return i;
  return CrawlerNames.size();
}

using TCounts = std::array<std::int64_t, 6>;

TCounts CountRows(const TStringGrid& visits, std::int64_t first, std::int64_t last) {
  TCounts counts{};
  visits.VisitColumn(vcCrawler, first, last, [&](std::int64_t, std::string_view crawler) {
    const std::size_t i = CrawlerIndex(crawler);
    if (i < counts.size()) ++counts[i];
  });
  return counts;
}

/// The visits per crawler; a table of millions of rows is counted in parts on several threads
/// (on fewer where threads cannot be started).
TCounts CountCrawlers(const TStringGrid& visits) {
  constexpr std::int64_t kPart = std::int64_t{1} << 19;
  const std::int64_t rows = visits.RowCount();
  const auto parts = static_cast<std::size_t>(
      std::clamp<std::int64_t>(rows / kPart, 1, std::min(RunnableCpus(), 8)));
  std::vector<TCounts> partCounts(parts);
  std::vector<std::thread> threads;
  const auto count = [&](std::size_t part) {
    const auto first = rows * static_cast<std::int64_t>(part) / static_cast<std::int64_t>(parts);
    const auto last = rows * static_cast<std::int64_t>(part + 1) / static_cast<std::int64_t>(parts);
    partCounts[part] = CountRows(visits, first, last);
  };
  std::size_t part = 1;
  for (; part < parts; ++part) try {
      threads.emplace_back(count, part);
    } catch (const std::system_error&) {
      break;
    }
  count(0);
  for (std::size_t rest = part; rest < parts; ++rest) count(rest);
  for (std::thread& thread : threads) thread.join();
  TCounts total{};
  for (const TCounts& counts : partCounts)
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += counts[i];
  return total;
}

}  // namespace

void TLogAnalysis::CountVisits(const TStringGrid& visits, TStringGrid& summary) const {
  SetGridRows(6, summary);
  summary.Cells(0, 0) = UiText("搜索引擎");
  summary.SetColWidth(0, 100);
  summary.Cells(1, 0) = UiText("次数");
  summary.SetColWidth(1, 100);
  // Counted in 64 bits and written once; the same as adding 1 to the cell's text per visit.
  const std::array<std::int64_t, 6> counts = CountCrawlers(visits);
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
  for (int c = 0; c < 4; ++c) listing.Cells(c, 0) = UiText(kTitles[static_cast<std::size_t>(c)]);
  if (listing.RowCount() == 1 && listing.ColCount() == visits.ColCount()) {
    // The usual case, in bulk: the same rows as copying cell by cell, sharing the bytes.
    std::vector<std::int64_t> rows;
    visits.VisitColumn(vcCrawler, [&](std::int64_t v, std::string_view crawler) {
      if (crawler == name.View()) rows.push_back(v);
    });
    listing.AppendRowsFrom(visits, rows);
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
