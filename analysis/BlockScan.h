#pragma once
// The import's inner loop: finds the crawler lines of a block of whole lines by searching the
// block, not line by line, and cuts their fields.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LogAnalysis.h"

namespace vemblow {

/// The visit rows one scanner found, in file order, packed for the visit table: vcCount cells
/// per row. The crawler cell points at CrawlerNames' bytes, the other cells into `arena`,
/// which `store` keeps alive. A cell that only the table can pack is 0 in `cells` and listed in
/// `longCells` with its index. `statuses` holds each row's status.
struct TVisitRows {
  std::vector<TPackedCell> cells;
  std::vector<TStatus> statuses;
  std::vector<std::pair<std::size_t, std::string_view>> longCells;
  TTextArena* arena = nullptr;
  TStoreRef store;

  TVisitRows() : store(NewArena(arena)) {}
  std::size_t RowCount() const noexcept { return cells.size() / vcCount; }
  void Add(std::string_view bytes) {
    TPackedCell packed = 0;
    if (!PackShortCell(bytes, packed)) longCells.emplace_back(cells.size(), bytes);
    cells.push_back(packed);
  }
};

/// Whether the fast search may stand in for MatchCrawler: CrawlerNames holds kCrawlerTokens.
bool CrawlerNamesAreTheTokens();

/// Scans blocks of whole lines with the same results as reading them one by one with
/// TLineReader and calling MatchCrawler and CutFields on each. One block-wide filter finds the
/// bytes that matter: a rare byte pair of each token, carriage returns, zero bytes and 0x1A.
/// Only the lines around those bytes are looked at; a line that holds a token and no carriage
/// return, zero byte or (in a double-byte code page) lead byte is cut with plain searches, every
/// other line around a hit goes through MatchCrawler and CutFields.
class TBlockScanner {
 public:
  /// Appends to `out`; `analysis` supplies MatchCrawler. Expects CrawlerNamesAreTheTokens().
  TBlockScanner(const TLogAnalysis& analysis, TVisitRows& out);

  /// Scans the lines of [begin, end), where `end` comes right after a line feed or is the end of
  /// the input (its last line then lacks one). Returns the offset from `begin` of the first 0x1A:
  /// the input ends there, after the text in front of it on its line was taken as a line; npos
  /// when there is none.
  std::size_t Scan(const char* begin, const char* end);

  /// Appends a row: the crawler cell (CrawlerNames' bytes) and copies of the time, address and
  /// page fields, and its status.
  void AddRow(std::string_view crawler, const std::array<std::string_view, 3>& fields,
              TStatus status);

 private:
  void TakeLine(const char* first, const char* last, unsigned tokens, bool exact);
  void TakeExact(std::string_view line);

  const TLogAnalysis& analysis_;
  const TCodePage& page_;
  TVisitRows& out_;
  std::string scratch_;  // a line without its carriage returns
};

}  // namespace vemblow
