#include "Rows.h"

#include "platform/base/InOutError.h"

namespace vemblow::support {

TRows Rows(const TStringGrid& grid) {
  TRows rows;
  for (std::int64_t r = 0; r < grid.RowCount(); ++r) {
    TRow row;
    for (int c = 0; c < 4; ++c) row[static_cast<std::size_t>(c)] = std::string(grid.CellView(c, r));
    rows.push_back(row);
  }
  return rows;
}

std::vector<TStatus> Statuses(const TLogAnalysis& analysis, const TStringGrid& visits) {
  const TVisitStatuses* kept = analysis.VisitStatuses(visits);
  if (!kept) return {kNoStatusesKept};
  std::vector<TStatus> statuses;
  for (std::int64_t r = 0; r < visits.RowCount(); ++r) statuses.push_back(kept->At(r));
  return statuses;
}

std::vector<std::string> AllCells(const TStringGrid& grid) {
  std::vector<std::string> cells = {std::to_string(grid.ColCount()),
                                    std::to_string(grid.RowCount())};
  for (std::int64_t r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) cells.emplace_back(grid.CellView(c, r));
  return cells;
}

TOutcome Import(const std::function<void(const TLogAnalysis&, TStringGrid&)>& load,
                const TImportTuning& tuning) {
  TLogAnalysis analysis;
  analysis.SetImportTuning(tuning);
  TStringGrid visits(4, 1, 0, 0);
  TOutcome out;
  try {
    load(analysis, visits);
  } catch (const EInOutError& error) {
    out.error = error.what();
  }
  out.rows = Rows(visits);
  return out;
}

}  // namespace vemblow::support
