// Several logs, plain, gzip and zstd, imported as one: the rows of each file imported alone, in
// the order of their first lines' times (zones applied, files without a time last, ties by
// name), at the import's thread settings and in a single- and a double-byte code page; a file
// that cannot be opened, damage in the middle and a 0x1A in the first file. The statuses kept
// beside the rows are each file's statuses in the same order.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Compress.h"
#include "OddLogs.h"
#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/FileSource.h"
#include "platform/base/InOutError.h"

namespace vemblow::compressed {
namespace {

using support::Rows;
using support::TRows;
using support::TTempLog;

struct TOutcome {
  TRows rows;
  std::vector<TStatus> statuses;  // of the visit rows, as VisitStatuses keeps them
  std::string error;
  friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

/// The statuses the import kept for the visit rows of `visits` (none for its blank row).
std::vector<TStatus> StatusesOf(const TLogAnalysis& analysis, const TStringGrid& visits) {
  const TVisitStatuses* kept = analysis.VisitStatuses(visits);
  EXPECT_NE(kept, nullptr);
  if (Rows(visits) == support::kNoVisit) {
    EXPECT_LE(kept ? kept->RowCount() : 0, 1);
    return {};
  }
  EXPECT_EQ(kept ? kept->RowCount() : 0, visits.RowCount());
  return support::Statuses(analysis, visits);
}

TOutcome ImportSet(const std::vector<std::string>& names, const TImportTuning& tuning = {},
                   std::vector<TLogSetFile>* read = nullptr) {
  TLogAnalysis analysis;
  analysis.SetImportTuning(tuning);
  TStringGrid visits(4, 1, 0, 0);
  // An earlier import's rows, which every import replaces.
  visits.Cells(vcCrawler, 0) = TText::Static("Sogou");
  TOutcome out;
  try {
    std::vector<TLogSetFile> files = analysis.LoadLogFiles(names, visits);
    if (read) *read = std::move(files);
  } catch (const EInOutError& error) {
    out.error = error.what();
  }
  out.rows = Rows(visits);
  out.statuses = StatusesOf(analysis, visits);
  return out;
}

TOutcome ImportAlone(const std::string& name) {
  return ImportSet({name});
}

/// The rows of files imported alone, one after another, as one table: blank rows of files
/// without visits dropped, one blank row where none has any.
TOutcome Concatenated(const std::vector<TOutcome>& parts) {
  TOutcome out;
  for (const TOutcome& part : parts) {
    for (const support::TRow& row : part.rows)
      if (row != support::TRow{}) out.rows.push_back(row);
    out.statuses.insert(out.statuses.end(), part.statuses.begin(), part.statuses.end());
    out.error = part.error;
  }
  if (out.rows.empty()) out.rows = support::kNoVisit;
  return out;
}

/// A temporary file's name without its folder (on Windows behind "\\" or "/").
std::string LastPart(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

/// A crawler's line of the given time, then an odd log's lines.
std::string LogFrom(const std::string& time, std::uint32_t seed, bool withEnd = false) {
  return "66.249.66.1 - - [" + time + "] \"GET /first HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n" +
         OddLog({.seed = seed, .lines = 300, .withEnd = withEnd});
}

class LogSetTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  void TearDown() override { SetAnsiCodePage(TCodePage()); }
};

TEST_F(LogSetTest, RowsAreEachFilesRowsInTheOrderOfTheirFirstTimes) {
  const std::string compressedName = HaveZstd() ? "zstd" : "gzip";
  const auto compress = [](const std::string& text) {
    return HaveZstd() ? Zstd(text) : Gzip(text);
  };
  // 02:00 UTC, ending in a crawler's line without a line feed.
  const TTempLog plain(LogFrom("02/Mar/2023:10:00:00 +0800", 1) +
                       "\n1.2.3.4 - - [x] \"GET /tail HTTP/1.1\" 200 5 \"-\" \"Sogou\"");
  // 06:00 UTC, in two members cut in a line: written an hour "before" the plain file's.
  const std::string gzipText = LogFrom("02/Mar/2023:01:00:00 -0500", 2);
  const TTempLog twoMembers(Gzip(gzipText.substr(0, gzipText.size() / 2)) +
                            Gzip(gzipText.substr(gzipText.size() / 2), 9, true));
  // 04:30 UTC, a day earlier by its own clock.
  const TTempLog other(compress(LogFrom("01/Mar/2023:23:30:00 -0500", 3)));
  // No time in the first line.
  const TTempLog noTime1(OddLog({.seed = 4, .lines = 200, .withEnd = false}).insert(0, "-\n"));
  const TTempLog noTime2(Gzip("Googlebot [no time]\n" + OddLog({.seed = 5, .lines = 200})));
  // 00:00 UTC where bytes are single, none where 0x81 leads a character and takes the "[".
  const TTempLog leadByte("\x81[01/Mar/2023:00:00:00 +0000] \"GET /first HTTP/1.1\" 200 5\n" +
                          LogFrom("01/Mar/2023:00:00:01 +0000", 6));

  const auto byPath = [](std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string> given = {noTime1.Path(), twoMembers.Path(), leadByte.Path(),
                                          noTime2.Path(), plain.Path(),      other.Path(),
                                          plain.Path()};
  struct TCase {
    const char* page;
    TCodePage codePage;
    std::vector<std::string> order;
  };
  std::vector<TCase> cases = {
      {"single-byte",
       TCodePage(),
       {leadByte.Path(), plain.Path(), other.Path(), twoMembers.Path()}},
      {"GBK", TCodePage::Gbk(), {plain.Path(), other.Path(), twoMembers.Path()}},
  };
  for (const std::string& path : byPath({noTime1.Path(), noTime2.Path()}))
    cases[0].order.push_back(path);
  for (const std::string& path : byPath({noTime1.Path(), noTime2.Path(), leadByte.Path()}))
    cases[1].order.push_back(path);
  const TImportTuning tunings[] = {{}, {0, 0, 1}, {7, 61, 3, 20}, {64, 20000, 8, 64}, {0, 0, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.page);
    SetAnsiCodePage(c.codePage);
    std::vector<TOutcome> alone;
    for (const std::string& name : c.order) alone.push_back(ImportAlone(name));
    const TOutcome want = Concatenated(alone);
    ASSERT_GT(want.rows.size(), 6u * 20);
    // Statuses that differ from row to row, so that one out of place shows.
    ASSERT_EQ(want.statuses.size(), want.rows.size());
    ASSERT_GT(std::count(want.statuses.begin(), want.statuses.end(), kNoStatus), 0);
    ASSERT_GT(std::count(want.statuses.begin(), want.statuses.end(), TStatus{404}), 0);
    for (const TImportTuning& tuning : tunings) {
      SCOPED_TRACE(::testing::Message() << compressedName << ", threads " << tuning.threads
                                        << ", blocks " << tuning.blockSize);
      std::vector<TLogSetFile> read;
      EXPECT_EQ(ImportSet(given, tuning, &read), want);
      std::vector<std::string> readNames;
      for (const TLogSetFile& file : read) readNames.push_back(file.name);
      EXPECT_EQ(readNames, c.order);
    }
  }
}

TEST_F(LogSetTest, FirstLinesTimesOrderTheFiles) {
  struct TCase {
    const char* name;
    std::string firstLine;
    bool hasTime;
    std::int64_t firstTime;
  };
  const TCase cases[] = {
      {"UTC", "a - - [01/Jan/1970:00:00:00 +0000] x", true, 0},
      {"zone east", "a - - [01/Jan/1970:08:00:01 +0800] x", true, 1},
      {"zone west with minutes", "[31/Dec/1969:23:00:00 -0130] x", true, 1800},
      {"leap second", "[31/Dec/2016:23:59:60 +0000]", true, 1483228800},
      {"CR in the time", "[01/Jan/1970:00:00:\r00 +0000]", true, 0},
      {"no brackets", "a - - x", false, 0},
      {"cut time", "[01/Jan/1970:00:00 +0000]", false, 0},
      {"\"]\" first", "] [01/Jan/1970:00:00:00 +0000]", false, 0},
      {"bad day", "[30/Feb/2023:00:00:00 +0000]", false, 0},
      {"empty first line", "\n[01/Jan/1970:00:00:00 +0000]", false, 0},
      {"0x1A in the first line",
       "[01/Jan/1970:00:\x1a"
       "00:00 +0000]",
       false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemorySource text(c.firstLine + "\nsecond [02/Jan/1970:00:00:00 +0000]\n", 3);
    TLogSetFile file;
    ReadFirstLineTime(text, file);
    EXPECT_EQ(file.hasTime, c.hasTime);
    EXPECT_EQ(file.firstTime, c.firstTime);
  }
  // A failed read leaves the file without a time.
  TMemorySource failing("[01/Jan/1970:00:00:00 +0000]\n", 1 << 20, 10);
  TLogSetFile file;
  ReadFirstLineTime(failing, file);
  EXPECT_FALSE(file.hasTime);

  std::vector<TLogSetFile> files = {
      {"b", false, 0, ""}, {"\xe4z", true, 5, ""}, {"z", true, 5, ""},
      {"a", false, 0, ""}, {"y", true, -7, ""},    {"\xe4", false, 0, ""},
  };
  OrderLogSet(files);
  std::vector<std::string> names;
  for (const TLogSetFile& f : files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"y", "z", "\xe4z", "a", "b", "\xe4"}));
}

/// A message's text in UTF-8: on Windows it is in the ANSI code page.
std::string Utf8FromMessage(const std::string& message) {
#ifdef _WIN32
  const int wide =
      MultiByteToWideChar(CP_ACP, 0, message.data(), static_cast<int>(message.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, message.data(), static_cast<int>(message.size()), text.data(),
                      wide);
  const int utf8 = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(utf8), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), utf8, nullptr, nullptr);
  return out;
#else
  return message;
#endif
}

TEST_F(LogSetTest, AFileThatCannotBeOpenedEndsTheImportBeforeAnyIsRead) {
  const TTempLog first(LogFrom("01/Mar/2023:00:00:00 +0000", 7));
  const std::string missing = first.Path() + "-missing.log";
  const std::string shown = LastPart(missing);
  EXPECT_EQ(ImportSet({first.Path(), missing}),
            (TOutcome{support::kNoVisit, {}, shown + ": File not found"}));
  // Given twice, it is one file: the message as a single file's.
  EXPECT_EQ(ImportSet({missing, missing}), (TOutcome{support::kNoVisit, {}, "File not found"}));
  // A name beyond ASCII reads in the message as the error report decodes it: from the ANSI code
  // page on Windows, where names are UTF-8 here, and as UTF-8 elsewhere.
  const std::string accented = first.Path() + "-caf\xc3\xa9.log";
  EXPECT_EQ(Utf8FromMessage(ImportSet({first.Path(), accented}).error),
            LastPart(accented) + ": File not found");
  EXPECT_EQ(ImportSet({first.Path(), first.Path()}), ImportAlone(first.Path()));
  // A folder is named by its own last part, with or without the slash behind it.
  const std::string folder = first.Path().substr(0, first.Path().find_last_of("/\\"));
  for (const std::string& given : {folder, folder + "/"}) {
    SCOPED_TRACE(given);
    const std::string error = ImportSet({first.Path(), given}).error;
    EXPECT_TRUE(error.starts_with(LastPart(folder) + ": ")) << error;
  }
}

TEST_F(LogSetTest, DamageInTheMiddleKeepsTheRowsInFrontAndReadsNoLaterFile) {
  const TTempLog first(LogFrom("01/Mar/2023:00:00:00 +0000", 8));
  std::string damaged = Gzip(LogFrom("02/Mar/2023:00:00:00 +0000", 9));
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x20);
  const TTempLog middle(damaged);
  const TTempLog last(Gzip(LogFrom("03/Mar/2023:00:00:00 +0000", 10)));
  const TOutcome middleAlone = ImportAlone(middle.Path());
  ASSERT_EQ(middleAlone.error, "Damaged compressed data");
  TOutcome want = Concatenated({ImportAlone(first.Path()), middleAlone});
  want.error = LastPart(middle.Path()) + ": Damaged compressed data";
  for (const TImportTuning& tuning : {TImportTuning{}, TImportTuning{0, 0, 1}})
    EXPECT_EQ(ImportSet({last.Path(), middle.Path(), first.Path()}, tuning), want);
}

TEST_F(LogSetTest, A0x1AEndsItsOwnFileOnly) {
  const TTempLog first(LogFrom("01/Mar/2023:00:00:00 +0000", 11) + "\x1a" + LogFrom("x", 12));
  const TTempLog second(Gzip(LogFrom("02/Mar/2023:00:00:00 +0000", 13)));
  const TOutcome want = Concatenated({ImportAlone(first.Path()), ImportAlone(second.Path())});
  EXPECT_LT(ImportAlone(first.Path()).rows.size(), 300u);  // cut at the 0x1A
  EXPECT_EQ(ImportSet({second.Path(), first.Path()}), want);
}

/// A day's log of `lines` crawler and browser lines.
std::string DayLog(int day, int lines) {
  std::string log;
  const std::string time = (day < 10 ? "0" : "") + std::to_string(day) + "/Mar/2023:00:00:00 +0000";
  for (int i = 0; i < lines; ++i)
    log += "66.249.66." + std::to_string(i % 250) + " - - [" + time + "] \"GET /p" +
           std::to_string(i) + " HTTP/1.1\" " + (i % 7 == 0 ? "404" : "200") + " 5 \"-\" \"" +
           (i % 3 == 0 ? "Googlebot/2.1" : "Mozilla/5.0") + "\"\n";
  return log;
}

TEST_F(LogSetTest, CompressedFilesForEveryThreadAreEachReadOnOneAsAlone) {
  // With a compressed file for each thread, or more, each file is decoded and scanned on one
  // thread, its blocks scanned where they were decoded: texts of many blocks, one in two
  // members, one ended by a 0x1A in the middle and, last, one cut off.
  const std::string second = DayLog(2, 30000);
  const std::string third = DayLog(3, 30000);
  const std::string fourth = Gzip(DayLog(4, 30000));
  const TTempLog files[] = {
      TTempLog(Gzip(DayLog(1, 30000))),
      TTempLog(Gzip(second.substr(0, second.size() / 3)) + Gzip(second.substr(second.size() / 3))),
      TTempLog(Gzip(third.substr(0, third.size() / 2) + "\x1a" + third.substr(third.size() / 2))),
      TTempLog(fourth.substr(0, fourth.size() * 3 / 4)),
  };
  std::vector<TOutcome> alone;
  for (const TTempLog& file : files) alone.push_back(ImportAlone(file.Path()));
  ASSERT_EQ(alone[3].error, "Damaged compressed data");
  TOutcome want = Concatenated(alone);
  want.error = LastPart(files[3].Path()) + ": " + alone[3].error;
  ASSERT_GT(alone[2].rows.size(), 4000u);
  ASSERT_LT(alone[2].rows.size(), 6000u);  // cut at the 0x1A
  const std::vector<std::string> given = {files[2].Path(), files[3].Path(), files[0].Path(),
                                          files[1].Path()};
  for (const int threads : {1, 2, 3, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(ImportSet(given, {.threads = threads}), want);
  }
}

TEST_F(LogSetTest, ManySmallCompressedFilesReadSideBySideKeepEveryFilesTexts) {
  // More small compressed files than threads, each read on one thread into a table of its
  // own, appended and freed while later files are read into tables that take their memory:
  // the rows of every file stay readable. The first file is the longest, so that the files
  // behind it wait for it and are appended in a burst.
  std::vector<std::unique_ptr<TTempLog>> files;
  for (int day = 1; day <= 31; ++day) {  // a month of daily logs
    const std::string log = DayLog(day, day == 1 ? 3000 : 3 + day % 5);
    files.push_back(std::make_unique<TTempLog>(HaveZstd() && day % 2 == 0 ? Zstd(log) : Gzip(log)));
  }
  std::vector<std::string> given;
  std::vector<TOutcome> alone;
  for (const auto& file : files) {
    given.push_back(file->Path());
    alone.push_back(ImportAlone(file->Path()));
  }
  const TOutcome want = Concatenated(alone);
  for (const int threads : {2, 3, 4, 8})
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, run " << run);
      ASSERT_EQ(ImportSet(given, {.threads = threads}), want);
    }
}

TEST_F(LogSetTest, ProgressCountsTheBytesOfAllFilesAndItsHookCanEndTheImport) {
  const TTempLog first(Gzip(DayLog(1, 150000)));
  const TTempLog second(DayLog(2, 150000));
  const TTempLog third(Gzip(DayLog(3, 150000)));
  const std::vector<std::string> names = {third.Path(), first.Path(), second.Path()};
  std::int64_t sizes = 0;
  for (const std::string& name : names) sizes += OpenFileBytes(name)->SizeHint();
  const TOutcome whole = ImportSet(names);
  ASSERT_EQ(whole.rows.size(), 150000u);

  TLogAnalysis analysis;
  // The hook is called once a period has passed: one of a microsecond passes while any set is
  // read.
  analysis.SetImportTuning({.progressPeriod = std::chrono::microseconds(1)});
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  analysis.SetImportProgress(
      [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
  TStringGrid visits(4, 1, 0, 0);
  analysis.LoadLogFiles(names, visits);
  EXPECT_EQ(Rows(visits), whole.rows);
  EXPECT_EQ(StatusesOf(analysis, visits), whole.statuses);
  ASSERT_FALSE(calls.empty());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, sizes);
    EXPECT_LE(calls[i].first, sizes);
    if (i > 0) {
      EXPECT_GE(calls[i].first, calls[i - 1].first);
    }
  }

  // A hook that throws ends the import: the exception propagates, the rows so far stay, in order.
  bool called = false;
  analysis.SetImportProgress([&called](std::int64_t, std::int64_t) {
    called = true;
    throw std::runtime_error("stop");
  });
  bool threw = false;
  try {
    analysis.LoadLogFiles(names, visits);
  } catch (const std::runtime_error&) {
    threw = true;
  }
  EXPECT_TRUE(called);
  EXPECT_TRUE(threw);
  const TRows kept = Rows(visits);
  ASSERT_LE(kept.size(), whole.rows.size());
  if (kept != support::kNoVisit) {
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.rows.begin()));
    const std::vector<TStatus> keptStatuses = StatusesOf(analysis, visits);
    ASSERT_EQ(keptStatuses.size(), kept.size());
    EXPECT_TRUE(std::equal(keptStatuses.begin(), keptStatuses.end(), whole.statuses.begin()));
  }
}

}  // namespace
}  // namespace vemblow::compressed
