#include "BlockScan.h"
#include "FastImport.h"
#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/Fields.h"
#include "platform/base/LineReader.h"
#include "platform/base/LogFile.h"

namespace vemblow {

std::string_view CopyClamped(std::string_view s, std::int64_t start, std::int64_t count) {
  const TClampedCut cut = ClampCut(static_cast<std::int64_t>(s.size()), start, count);
  return s.substr(static_cast<std::size_t>(cut.from), static_cast<std::size_t>(cut.size));
}

void TLogAnalysis::SetGridRows(std::int64_t n, TStringGrid& grid) const {
  grid.SetRowCount(n + 1);
}

TStatus TLogAnalysis::CutFields(std::string_view line, std::array<std::string_view, 3>& fields,
                                const TCodePage& page) {
  return CutLineFields(
      line, [&](std::string_view marker) { return FindText(marker, line, page); }, fields);
}

void TLogAnalysis::LoadLogFile(const std::string& fileName, TStringGrid& grid) const {
  ClearVisits(grid);
  std::unique_ptr<TByteSource> file = OpenLogFile(fileName);
  ImportRows(*file, grid);
}

void TLogAnalysis::LoadLog(TByteSource& source, TStringGrid& grid) const {
  ClearVisits(grid);
  ImportRows(source, grid);
}

void TLogAnalysis::ImportRows(TByteSource& source, TStringGrid& grid) const {
  ImportRows(source, grid, grid.RowValues(), tuning_, progress_);
}

void TLogAnalysis::ImportRows(TByteSource& source, TStringGrid& grid, TVisitStatuses& statuses,
                              const TImportTuning& tuning, const TImportProgress& progress,
                              std::int64_t firstRow) const {
  // The fast search knows the six tokens and fills four columns; anything else reads line by
  // line.
  try {
    if (!CrawlerNamesAreTheTokens() || grid.ColCount() != vcCount)
      ImportRowsLineByLine(source, grid, statuses, firstRow);
    else
      ImportRowsInParallel(*this, source, grid, statuses, tuning, progress, firstRow);
  } catch (const std::bad_alloc&) {
    ClearVisits(grid, statuses);
    grid.GiveBackMemory();
    throw;
  }
}

void TLogAnalysis::LoadLogLineByLine(TByteSource& source, TStringGrid& grid) const {
  ClearVisits(grid);
  ImportRowsLineByLine(source, grid, grid.RowValues());
}

void TLogAnalysis::ClearVisits(TStringGrid& grid) const {
  ClearVisits(grid, grid.RowValues());
}

void TLogAnalysis::ClearVisits(TStringGrid& grid, TVisitStatuses& statuses) const {
  statuses.Clear();
  SetGridRows(0, grid);
  for (int col = 0; col < grid.ColCount(); ++col) grid.Cells(col, 0) = TText();
}

void TLogAnalysis::ImportRowsLineByLine(TByteSource& source, TStringGrid& grid,
                                        TVisitStatuses& statuses, std::int64_t firstRow) const {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const TCodePage& page = AnsiCodePage();
  TLineReader reader(source);
  std::array<std::string_view, 3> fields;
  std::int64_t row = firstRow;
  std::string_view line;
  while (reader.ReadLine(line)) {
    TText found;
    MatchCrawler(line, found);
    if (found.Empty()) continue;
    SetGridRows(row, grid);
    const TStatus status = CutFields(line, fields, page);
    statuses.GrowTo(row + 1, true);
    statuses.Set(row, status);
    grid.Cells(vcCrawler, row) = found;
    grid.Cells(vcTime, row) = TText(arena->Put(fields[0]), store);
    grid.Cells(vcAddress, row) = TText(arena->Put(fields[1]), store);
    grid.Cells(vcPage, row) = TText(arena->Put(fields[2]), store);
    ++row;
  }
}

}  // namespace vemblow
