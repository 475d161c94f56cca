#pragma once
// The log analysis: the crawler table, line matching, the import into the visit table, and
// the two reports built from it. The window class inherits these methods; they take the grids
// they read and write as arguments, so they run on plain grids too.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VisitStatuses.h"
#include "platform/base/ByteSource.h"
#include "platform/base/CodePage.h"
#include "platform/base/StringGrid.h"
#include "platform/base/Text.h"

namespace vemblow {

/// The six crawler tokens, in the order they are tried and listed: the one table that every
/// count, size and search table of the crawlers derives from (analysis/CrawlerTable.h).
inline constexpr auto kCrawlerTokens = std::to_array<std::string_view>(
    {"Baiduspider", "Googlebot", "msnbot", "Yahoo! Slurp", "YoudaoBot", "Sogou"});
inline constexpr std::size_t kCrawlerCount = kCrawlerTokens.size();

/// The crawler table: empty until the main window is created, then kCrawlerTokens.
extern std::array<TText, kCrawlerCount> CrawlerNames;

/// Fills CrawlerNames with kCrawlerTokens, as the main window does when it is created.
void FillCrawlerNames();

/// The position (from 1) of the first occurrence of `sub` in `s`, 0 when there is none. Both
/// are taken only up to their first zero byte. In a double-byte code page a place that begins
/// on the second byte of a character does not count: that is a byte whose unbroken run of lead
/// bytes directly in front of it has odd length.
std::int64_t FindText(std::string_view sub, std::string_view s, const TCodePage& page);
inline std::int64_t FindText(std::string_view sub, std::string_view s) {
  return FindText(sub, s, AnsiCodePage());
}

/// `count` bytes of `s` from byte `start` (from 1), clamped to `s`: a start below 1 counts as
/// 1, a negative count or a start past the end gives an empty text.
std::string_view CopyClamped(std::string_view s, std::int64_t start, std::int64_t count);

/// The visit table's columns.
enum TVisitColumn : int { vcCrawler = 0, vcTime = 1, vcAddress = 2, vcPage = 3, vcCount = 4 };

/// How the import divides its work. Zero picks the default; tests and benchmarks set them.
struct TImportTuning {
  std::size_t blockSize = 0;  ///< bytes per read, 512 KiB by default; grows for longer lines
  /// Bytes one thread scans at a time: of a file, the first range's, 2 MiB by default (later
  /// ones are sized by their rows, from half to four times that); of a source read in order, a
  /// block of whole lines, 1 MiB by default
  std::size_t rangeSize = 0;
  /// Threads that scan, the calling thread counted: by default one per CPU the process may
  /// use; never more than the shared pool has
  int threads = 0;
  /// A line longer than this is followed piece by piece instead of held, where the source
  /// can be read again by offset; 4 MiB by default.
  std::size_t longLine = 0;
  /// Every range of a file rangeSize bytes, not sized by its rows.
  bool fixedRanges = false;
  /// How often the progress hook is called at most; 50 ms by default.
  std::chrono::nanoseconds progressPeriod{0};
};

/// The progress hook's period that `tuning` gives.
inline std::chrono::nanoseconds ProgressPeriod(const TImportTuning& tuning) {
  return tuning.progressPeriod > std::chrono::nanoseconds::zero() ? tuning.progressPeriod
                                                                  : std::chrono::milliseconds(50);
}

/// Told how far an import has got: what the source has consumed so far (its Consumed(), or the
/// bytes read where that is -1) and its SizeHint().
using TImportProgress = std::function<void(std::int64_t done, std::int64_t total)>;

/// One log of a set that LoadLogFiles reads as one.
struct TLogSetFile {
  std::string name;  ///< the path as given
  /// The time the file's first line gives: the text between its first "[" and first "]" as
  /// the visit table's time column cuts it, when that reads as "dd/Mon/yyyy:HH:MM:SS +hhmm".
  bool hasTime = false;
  std::int64_t firstTime = 0;  ///< that time in seconds since 1970-01-01 00:00 UTC, zone applied
  std::string firstTimeText;   ///< that time as the line writes it
};

/// The order in which a set of logs is read, oldest first: the files whose first line gives a
/// time by that time, then those whose first line gives none; ties within either by the name's
/// bytes. Stable, so equal names keep their order.
void OrderLogSet(std::vector<TLogSetFile>& files);

/// Reads the first line of `text` (at most its first MiB) as a set's order takes it: sets
/// hasTime, firstTime and firstTimeText of `file`. A read failure leaves the file without a
/// time; its own read reports it.
void ReadFirstLineTime(TByteSource& text, TLogSetFile& file);

/// The name of a file as a message shows it: the path's last part, the one in front of any
/// slashes it ends in (a folder's); a path of slashes alone as it is.
std::string ShownFileName(const std::string& path);

class TLogAnalysis {
 public:
  TLogAnalysis();
  ~TLogAnalysis();
  TLogAnalysis(const TLogAnalysis&) = delete;
  TLogAnalysis& operator=(const TLogAnalysis&) = delete;

  /// Assigns the first crawler token (in table order) that occurs in `line` to `found`; leaves
  /// `found` untouched when none does.
  void MatchCrawler(std::string_view line, TText& found) const;

  /// Sets grid.RowCount to n + 1, so that n is the index of the last row.
  void SetGridRows(std::int64_t n, TStringGrid& grid) const;

  /// Reads the log file into the visit table `grid`: one row per line that a crawler wrote,
  /// with its token, time, address and page. Throws EInOutError when the file cannot be opened
  /// (the table is then one blank row) or a read fails (the rows read so far stay).
  void LoadLogFile(const std::string& fileName, TStringGrid& grid) const;
  /// The same, from any byte source. Both search whole blocks instead of single lines, on
  /// several threads (fewer where threads cannot be started): a source with positional reads
  /// (a file) in ranges by offset, any other read in order by one thread at a time and
  /// scanned block by block on all; the rows are those LoadLogLineByLine gives. When a read
  /// fails part way, the rows of the lines that end in front of the first byte that could not
  /// be read stay (unless a 0x1A in front of it ended the input, which is no failure). On
  /// std::bad_alloc every thread has stopped and the table is one blank row again.
  void LoadLog(TByteSource& source, TStringGrid& grid) const;
  /// Reads several log files into the visit table as one, and returns them in the order read.
  /// A name given more than once counts once; one name left is exactly LoadLogFile. Otherwise
  /// every file is opened before any is read, and the files are read in OrderLogSet's order,
  /// each by the rules of a single file (its own 0x1A ends its own text, its last line needs no
  /// line feed, no line runs from one file into the next): the rows of all files in that order,
  /// each file's in file order. Compressed files are decoded side by side, each on a thread of
  /// its own; the progress hook counts the bytes of all files. Failures: a file that cannot be
  /// opened leaves the table one blank row; a read that fails keeps the rows of the files in
  /// front of it and of its own lines in front of the failure, and no later file's. Either way
  /// the EInOutError's message is the file's ShownFileName, ": " and the error's own message.
  std::vector<TLogSetFile> LoadLogFiles(std::span<const std::string> fileNames,
                                        TStringGrid& grid) const;
  /// The straightforward import, line by line, written from the rules: the oracle that every
  /// faster path must equal byte for byte.
  void LoadLogLineByLine(TByteSource& source, TStringGrid& grid) const;

  /// Sets how the import divides its work.
  void SetImportTuning(const TImportTuning& tuning) { tuning_ = tuning; }
  /// Sets a hook that LoadLogFile and LoadLog call on the calling thread about every 50 ms
  /// while they run, with the bytes dealt with so far (each counted once) and the source's
  /// SizeHint(), so that a window can show progress and repaint. An exception from the hook
  /// ends the import (every thread stopped; the rows so far stay) and propagates. An empty
  /// hook is never called.
  void SetImportProgress(TImportProgress hook) { progress_ = std::move(hook); }

  /// Rewrites the summary grid with the six crawlers and their visit counts.
  void CountVisits(const TStringGrid& visits, TStringGrid& summary) const;

  /// Fills the listing with the titles and the visits whose crawler equals `name`, in order.
  /// Expects the caller to have cut the listing to one row with SetGridRows(0, listing).
  void ShowCrawlerVisits(const TText& name, const TStringGrid& visits, TStringGrid& listing) const;

  /// The status of each row of `visits`: the table's own column, which every import writes
  /// beside the rows' cells, by every path; kNoStatus for rows no import wrote.
  const TVisitStatuses* VisitStatuses(const TStringGrid& visits) const {
    return &visits.RowValues();
  }

  /// Fills one visit-table row from a crawler line: the token, then the fields cut out of the
  /// line by their markers; returns the line's status. The straightforward form every faster
  /// path must equal.
  static TStatus CutFields(std::string_view line, std::array<std::string_view, 3>& fields,
                           const TCodePage& page);

 private:
  TImportTuning tuning_;
  TImportProgress progress_;

  /// The crawler of each visit-table row and the visits per crawler, found by the count for
  /// the listings made after it (Reports.cpp). The window runs one command at a time; so do
  /// the callers of one TLogAnalysis.
  /// A memo, not part of the analysis' state: const methods update it.
  struct TCrawlerRows;
  const std::unique_ptr<TCrawlerRows> crawlerRows_;
  /// crawlerRows_, found again for `visits` unless it is up to date.
  const TCrawlerRows& CrawlerRowsOf(const TStringGrid& visits) const;

  /// Cuts the visit table to one blank row, and its statuses to none.
  void ClearVisits(TStringGrid& grid) const;
  /// The same for a table whose statuses are `statuses`.
  void ClearVisits(TStringGrid& grid, TVisitStatuses& statuses) const;
  /// Fills the cut visit table: in parallel where the fast import applies (the six tokens, four
  /// columns), else line by line.
  void ImportRows(TByteSource& source, TStringGrid& grid) const;
  /// The same behind the first `firstRow` rows of `grid` (0: the table is cut to its blank
  /// row), their statuses appended to `statuses`, which holds those of the rows already there,
  /// dividing the work as `tuning` says.
  void ImportRows(TByteSource& source, TStringGrid& grid, TVisitStatuses& statuses,
                  const TImportTuning& tuning, const TImportProgress& progress,
                  std::int64_t firstRow = 0) const;
  /// Appends a row for every crawler line of the source, from row `firstRow` on, and its status
  /// to `statuses`.
  void ImportRowsLineByLine(TByteSource& source, TStringGrid& grid, TVisitStatuses& statuses,
                            std::int64_t firstRow = 0) const;
};

}  // namespace vemblow
