#pragma once
// The import's inner loop: finds the crawler lines of a block of whole lines by searching the
// block, not line by line, and cuts their fields.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RepeatTexts.h"
#include "analysis/LogAnalysis.h"

namespace vemblow {

/// The visit rows one scanner found, in file order, for the visit table: vcCount cells per row,
/// each a counted text in `arena`, which `store` keeps alive; cells with equal bytes may name
/// the same text. A text that no cell of 4 bytes can name is 0 in `cells` and listed in
/// `longCells` with its index, for the table to put into a wide cell. `statuses` holds each
/// row's status.
struct TVisitRows {
  std::vector<TCellRef> cells;
  std::vector<TStatus> statuses;
  std::vector<std::pair<std::size_t, std::string_view>> longCells;
  TTextArena* arena = nullptr;
  TStoreRef store;

  TVisitRows() : store(NewArena(arena)) {}
  std::size_t RowCount() const noexcept { return cells.size() / vcCount; }
  void Add(const TTextArena::TCounted& text) {
    cells.push_back(0);
    Set(cells.size() - 1, text);
  }
  void Set(std::size_t index, const TTextArena::TCounted& text) {
    cells[index] = text.ref;
    if (text.ref == 0 && !text.bytes.empty()) longCells.emplace_back(index, text.bytes);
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

  /// Appends a row: the crawler cell and the time, address and page fields, copied into the
  /// arena unless an equal text is there already (the crawler's name, the time of the row
  /// before, a recent address), and its status.
  void AddRow(std::string_view crawler, const std::array<std::string_view, 3>& fields,
              TStatus status) {
    AddRow(crawler, fields, status, TAddress::kNow);
  }

 private:
  /// Whether a row's address cell is settled at once, or with the next row's or at the end of
  /// Scan (kLater: its slot among the recent addresses is fetched meanwhile).
  enum class TAddress { kNow, kLater };
  void AddRow(std::string_view crawler, const std::array<std::string_view, 3>& fields,
              TStatus status, TAddress address);
  /// Settles the address cell left for later, if there is one.
  void SettleAddress();

  std::size_t ScanLines(const char* begin, const char* end);
  void TakeLine(const char* first, const char* last, unsigned tokens, bool exact);
  void TakeExact(std::string_view line);

  const TLogAnalysis& analysis_;
  const TCodePage& page_;
  TVisitRows& out_;
  std::string scratch_;  // a line without its carriage returns
  /// The crawlers' names as put into out_'s arena, by CrawlerNames' index.
  std::array<TTextArena::TCounted, kCrawlerCount> crawlers_{};
  TTextArena::TCounted lastTime_;  // the time cell of the last row
  TRepeatTexts addresses_;
  /// The address cell left for later: its index in out_.cells and its look-up; none without a
  /// slot. Only Scan leaves one, and settles it before it returns.
  std::size_t laterCell_ = 0;
  TRepeatTexts::TLookup laterAddress_;
};

}  // namespace vemblow
