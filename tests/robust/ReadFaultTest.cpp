// Faults while reading: a read that fails part way, through the byte source seam and through a
// real file, and a file that is truncated, grows or is deleted while it is read. None of them
// crashes or hangs; the rows are those of the lines as they stood when they were read.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "ImportCommand.h"
#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "platform/base/FileSource.h"
#include "platform/base/InOutError.h"
#include "platform/base/LogFile.h"

namespace vemblow::robust {
namespace {

using support::AllCells;
using support::kNoVisit;
using support::OpenDescriptors;
using support::Rows;
using support::TRow;
using support::TRows;
using support::TTempLog;

/// What happens to the file right after the first read from it.
enum TChange { chTruncate, chGrow, chDelete, chFail };

/// The log file opened for reading, handed out at most 64 KiB a time so that a file of a few
/// MiB takes many reads; right after the first read it changes the file (or fails every read
/// from then on). Reads one at a time, also those of several threads, so that what each read
/// saw is certain. Offers positional reads when asked to, which the import reads on threads.
class TChangingFile final : public TByteSource {
 public:
  static constexpr std::size_t kMaxRead = std::size_t{64} << 10;

  TChangingFile(const std::string& path, TChange change, bool positional,
                std::function<void(TChangingFile&)> act)
      : file_(OpenLogFile(path)), change_(change), positional_(positional), act_(std::move(act)) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got =
        Take(at_, [&] { return file_->Read(buffer, std::min(size, kMaxRead)); });
    at_ += static_cast<std::int64_t>(got);
    return got;
  }
  bool CanReadAt() const override { return positional_; }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    return Take(offset, [&] { return file_->ReadAt(offset, buffer, std::min(size, kMaxRead)); });
  }
  std::int64_t SizeHint() const override { return file_->SizeHint(); }

  /// Where the bytes of the first read end.
  std::int64_t FirstReadEnd() const noexcept { return firstReadEnd_; }
  /// The first byte of the earliest read that failed; INT64_MAX when none did.
  std::int64_t FailedAt() const noexcept { return failedAt_; }

 private:
  template <class TRead>
  std::size_t Take(std::int64_t offset, TRead read) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (reads_++ > 0 && change_ == chFail) {
      failedAt_ = std::min(failedAt_, offset);
      throw EInOutError(ioReadFailedBase + 5);
    }
    const std::size_t got = read();
    if (reads_ == 1) {
      firstReadEnd_ = offset + static_cast<std::int64_t>(got);
      act_(*this);
    }
    return got;
  }

  std::unique_ptr<TByteSource> file_;
  TChange change_;
  bool positional_;
  std::function<void(TChangingFile&)> act_;
  std::mutex mutex_;
  int reads_ = 0;
  std::int64_t at_ = 0;
  std::int64_t firstReadEnd_ = 0;
  std::int64_t failedAt_ = INT64_MAX;
};

/// A crawler line of fixed length whose page names its number, and the row it gives.
std::string NumberedLine(const char* kind, int n) {
  char line[128];
  std::snprintf(line, sizeof line,
                "10.0.0.1 - - [t] \"GET /%s%06d HTTP/1.0\" 200 1 \"Googlebot\"\n", kind, n);
  return line;
}
TRow NumberedRow(const char* kind, int n) {
  char page[64];
  std::snprintf(page, sizeof page, "/%s%06d HTTP/1.0", kind, n);
  return {"Googlebot", "t", "10.0.0.1 ", page};
}
TRows NumberedRows(const char* kind, int count) {
  TRows rows;
  for (int n = 0; n < count; ++n) rows.push_back(NumberedRow(kind, n));
  return rows;
}
/// The visit table that holds `rows`: one blank row when there are none.
TRows Table(const TRows& rows) {
  return rows.empty() ? kNoVisit : rows;
}

class ReadFaultTest : public ::testing::Test {
 protected:
  static constexpr int kLines = 40000;  // about 2.4 MiB: many reads of 64 KiB
  void SetUp() override {
    FillCrawlerNames();
    lineSize_ = NumberedLine("old", 0).size();
    for (int n = 0; n < kLines; ++n) bytes_ += NumberedLine("old", n);
    log_ = std::make_unique<TTempLog>(bytes_);
    FillEarlierSummary(summary_);
  }

  /// Runs the import command on the log through TChangingFile, read in order or on four
  /// threads in ranges of 256 KiB; returns the error message.
  std::string ImportChanging(TChange change, bool positional,
                             const std::function<void(TChangingFile&)>& act) {
    log_ = std::make_unique<TTempLog>(bytes_);  // as it was before an earlier change
    analysis_.SetImportTuning({.rangeSize = 256 << 10, .threads = positional ? 4 : 1});
    TChangingFile source(log_->Path(), change, positional, act);
    const std::string error = ImportCommand(
        [&](TStringGrid& grid) { analysis_.LoadLog(source, grid); }, visits_, summary_, analysis_);
    firstReadEnd_ = source.FirstReadEnd();
    failedAt_ = source.FailedAt();
    return error;
  }

  /// The number of whole lines in front of byte `offset`.
  int LinesBefore(std::int64_t offset) const {
    return static_cast<int>(offset / static_cast<std::int64_t>(lineSize_));
  }

  TLogAnalysis analysis_;
  TStringGrid visits_{4, 1, 0, 0};
  TStringGrid summary_;
  std::string bytes_;
  std::unique_ptr<TTempLog> log_;
  std::size_t lineSize_ = 0;
  std::int64_t firstReadEnd_ = 0;
  std::int64_t failedAt_ = 0;
};

/// Each file test runs with reads in order and with positional reads on threads.
constexpr bool kReadWays[] = {false, true};

TEST_F(ReadFaultTest, AFailedReadKeepsTheRowsInFrontAndTheSummary) {
  // Two crawler lines around a line without one; the read fails at every byte in turn.
  const std::string a = "1.1.1.1 - - [a] \"GET /a HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n";
  const std::string other = "2.2.2.2 - - [b] \"GET /b HTTP/1.0\" 200 1 \"-\" \"curl\"\n";
  const std::string c = "3.3.3.3 - - [c] \"GET /c HTTP/1.0\" 200 1 \"-\" \"Sogou\"\n";
  const std::string bytes = a + other + c;
  const TRow rowA = {"Googlebot", "a", "1.1.1.1 ", "/a HTTP/1.0"};
  const TRow rowC = {"Sogou", "c", "3.3.3.3 ", "/c HTTP/1.0"};
  const std::vector<std::string> earlier = AllCells(summary_);
  for (std::size_t failAt = 0; failAt <= bytes.size(); ++failAt)
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE("fails at byte " + std::to_string(failAt) + ", chunk " + std::to_string(chunk));
      // The rows of the lines whose line feed was read; the last line needs its line feed too,
      // since the reader cannot know that no byte follows it.
      const TRows want = failAt == bytes.size() ? TRows{rowA, rowC}
                         : failAt >= a.size()   ? TRows{rowA}
                                                : kNoVisit;
      for (const bool oracle : {false, true}) {
        SCOPED_TRACE(oracle ? "LoadLogLineByLine" : "LoadLog");
        TMemorySource source(bytes, chunk, failAt);
        const std::string error = ImportCommand(
            [&](TStringGrid& grid) {
              oracle ? analysis_.LoadLogLineByLine(source, grid) : analysis_.LoadLog(source, grid);
            },
            visits_, summary_, analysis_);
        EXPECT_EQ(ErrorReportText(error), "I/O error 1005.");
        EXPECT_EQ(Rows(visits_), want);
        EXPECT_EQ(AllCells(summary_), earlier);
      }
    }
}

TEST_F(ReadFaultTest, AnEndMarkInFrontOfTheFailureEndsTheInputWithoutError) {
  const std::string a = "1.1.1.1 - - [a] \"GET /a HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n";
  const std::string bytes = a + "\x1A" + a + a;
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    TMemorySource source(bytes, chunk, a.size() + 3);
    EXPECT_EQ(ImportCommand([&](TStringGrid& grid) { analysis_.LoadLog(source, grid); }, visits_,
                            summary_, analysis_),
              "");
    EXPECT_EQ(Rows(visits_), (TRows{{"Googlebot", "a", "1.1.1.1 ", "/a HTTP/1.0"}}));
    EXPECT_EQ(summary_.Cell(1, 2), "1");  // rebuilt: one Googlebot visit
  }
}

TEST_F(ReadFaultTest, AFileWhoseReadsFailPartWay) {
  const std::vector<std::string> earlier = AllCells(summary_);
  for (const bool positional : kReadWays) {
    SCOPED_TRACE(positional ? "positional reads" : "reads in order");
    const std::string error = ImportChanging(chFail, positional, [](TChangingFile&) {});
    EXPECT_EQ(ErrorReportText(error), "I/O error 1005.");
    // The lines that end in front of the first byte that could not be read.
    EXPECT_EQ(Rows(visits_), Table(NumberedRows("old", LinesBefore(failedAt_))));
    EXPECT_EQ(AllCells(summary_), earlier);
  }
}

TEST_F(ReadFaultTest, AFileCutBetweenTwoReadsFailsAfterTheRowsReadBeforeTheCut) {
  std::string old, fresh;
  for (int n = 0; n < 3000; ++n) old += NumberedLine("old", n);
  for (int n = 0; n < 100; ++n) fresh += NumberedLine("new", n);
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"cut to zero", [](std::string& bytes) { bytes.clear(); }},
      {"cut to half", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
      {"cut and written on", [&](std::string& bytes) { bytes = fresh; }},
  };
  struct Way {
    const char* name;
    TImportTuning tuning;
  };
  const Way ways[] = {
      {"one thread", {.rangeSize = 20000, .threads = 1}},
      {"four threads", {.rangeSize = 20000, .threads = 4}},
      {"defaults", {}},
  };
  const std::vector<std::string> earlier = AllCells(summary_);
  for (const Case& c : cases)
    for (const Way& way : ways)
      for (const int after : {0, 1, 2, 9, 30}) {
        SCOPED_TRACE(std::string(c.name) + ", " + way.name + ", after read " +
                     std::to_string(after));
        auto owned = std::make_unique<TChangingMemoryFile>(old, after, c.change);
        TChangingMemoryFile& file = *owned;
        const std::unique_ptr<TByteSource> source = OpenFileSource(std::move(owned));
        analysis_.SetImportTuning(way.tuning);
        const std::string error =
            ImportCommand([&](TStringGrid& grid) { analysis_.LoadLog(*source, grid); }, visits_,
                          summary_, analysis_);
        ASSERT_TRUE(file.Changed());
        EXPECT_EQ(error, "The file changed while it was read");
        EXPECT_EQ(AllCells(summary_), earlier);
        // The lines that end in front of the first byte not read before the cut; on threads,
        // a line read partly after it counts as cut, and so do the lines behind it.
        const int before = LinesBefore(file.ReadBeforeTheChange());
        const TRows rows = Rows(visits_);
        if (way.tuning.threads == 1) {
          EXPECT_EQ(rows, Table(NumberedRows("old", before)));
          continue;
        }
        const int kept = rows == kNoVisit ? 0 : static_cast<int>(rows.size());
        EXPECT_LE(kept, before);
        EXPECT_EQ(rows, Table(NumberedRows("old", kept)));
      }
}

#ifdef _WIN32

// Windows refuses to cut or delete a file that the import holds open without write or delete
// sharing: the import reads the file as it stood.
TEST_F(ReadFaultTest, AFileCannotBeTruncatedWhileItIsRead) {
  for (const bool positional : kReadWays) {
    SCOPED_TRACE(positional ? "positional reads" : "reads in order");
    DWORD refusal = 0;
    const std::string error = ImportChanging(chTruncate, positional, [&](TChangingFile&) {
      const HANDLE writer = CreateFileA(log_->Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, TRUNCATE_EXISTING, 0, nullptr);
      refusal = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    });
    EXPECT_EQ(refusal, DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Rows(visits_), NumberedRows("old", kLines));
  }
}

#else

/// Runs `script` with sh, the log's path as $1, in a second process, and waits for it.
void RunSecondProcess(const std::string& script, const std::string& path) {
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", path.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ),
            0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

TEST_F(ReadFaultTest, AFileCutByAnotherProcessWhileItIsReadFailsAfterTheRowsInFront) {
  std::string fresh;
  for (int n = 0; n < 50; ++n) fresh += NumberedLine("new", n);
  struct Case {
    const char* name;
    std::function<std::string(std::int64_t firstReadEnd)> script;
  };
  const Case cases[] = {
      {"cut to zero", [](std::int64_t) { return std::string(": > \"$1\""); }},
      {"cut to half",
       [&](std::int64_t) {
         return "truncate -s " + std::to_string(bytes_.size() / 2) + " \"$1\"";
       }},
      {"cut some lines behind the first read",
       [&](std::int64_t end) {
         const std::int64_t cut = (LinesBefore(end) + 10) * static_cast<std::int64_t>(lineSize_);
         return "truncate -s " + std::to_string(cut) + " \"$1\"";
       }},
      {"copied and cut, then written on, as logrotate's copytruncate leaves it",
       [&](std::int64_t) {
         return "cp \"$1\" \"$1.1\" && : > \"$1\" && printf '%s' '" + fresh +
                "' >> \"$1\" && rm \"$1.1\"";
       }},
  };
  const std::vector<std::string> earlier = AllCells(summary_);
  for (const Case& c : cases) {
    for (const bool positional : kReadWays) {
      SCOPED_TRACE(std::string(c.name) + (positional ? ", positional reads" : ", reads in order"));
      const std::string error = ImportChanging(chTruncate, positional, [&](TChangingFile& file) {
        RunSecondProcess(c.script(file.FirstReadEnd()), log_->Path());
      });
      EXPECT_EQ(ErrorReportText(error), "The file changed while it was read.");
      EXPECT_EQ(AllCells(summary_), earlier);
      // The rows of lines read before the cut: with reads in order, all those that end in the
      // first read; on threads, those in front of the first read that saw the cut, fewer
      // where the first read was not at the start.
      const TRows rows = Rows(visits_);
      const int before = LinesBefore(firstReadEnd_);
      if (!positional) {
        EXPECT_EQ(rows, Table(NumberedRows("old", before)));
        continue;
      }
      EXPECT_LE(rows.size(), static_cast<std::size_t>(std::max(before, 1)));
      EXPECT_EQ(rows,
                Table(NumberedRows("old", rows == kNoVisit ? 0 : static_cast<int>(rows.size()))));
    }
  }
}

#endif

TEST_F(ReadFaultTest, AFileThatGrowsWhileItIsRead) {
  constexpr int kAdded = 500;
  for (const bool positional : kReadWays) {
    SCOPED_TRACE(positional ? "positional reads" : "reads in order");
    const std::string error = ImportChanging(chGrow, positional, [&](TChangingFile&) {
      std::ofstream out(log_->Path(), std::ios::binary | std::ios::app);
      for (int n = 0; n < kAdded; ++n) out << NumberedLine("new", n);
    });
    EXPECT_EQ(error, "");
    // The lines as they stood at the start, then none, some or all of those added meanwhile.
    const TRows rows = Rows(visits_);
    ASSERT_GE(rows.size(), std::size_t{kLines});
    EXPECT_EQ(TRows(rows.begin(), rows.begin() + kLines), NumberedRows("old", kLines));
    const TRows added(rows.begin() + kLines, rows.end());
    EXPECT_EQ(added, NumberedRows("new", static_cast<int>(added.size())));
  }
}

#ifdef _WIN32

TEST_F(ReadFaultTest, AFileCannotBeDeletedWhileItIsRead) {
  for (const bool positional : kReadWays) {
    SCOPED_TRACE(positional ? "positional reads" : "reads in order");
    const int handles = OpenDescriptors();
    DWORD refusal = 0;
    const std::string error = ImportChanging(chDelete, positional, [&](TChangingFile&) {
      refusal = DeleteFileA(log_->Path().c_str()) ? 0 : GetLastError();
    });
    EXPECT_EQ(refusal, DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Rows(visits_), NumberedRows("old", kLines));
    EXPECT_EQ(OpenDescriptors(), handles);
  }
}

#else

TEST_F(ReadFaultTest, AFileDeletedWhileItIsRead) {
  for (const bool positional : kReadWays) {
    SCOPED_TRACE(positional ? "positional reads" : "reads in order");
    const int descriptors = OpenDescriptors();
    const std::string error = ImportChanging(
        chDelete, positional, [&](TChangingFile&) { ASSERT_EQ(unlink(log_->Path().c_str()), 0); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(Rows(visits_), NumberedRows("old", kLines));  // the open file keeps its bytes
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

#endif

TEST_F(ReadFaultTest, AnImportClosesItsFile) {
  const int descriptors = OpenDescriptors();
  analysis_.LoadLogFile(log_->Path(), visits_);
  EXPECT_EQ(visits_.RowCount(), kLines);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_THROW(analysis_.LoadLogFile(log_->Path() + ".missing", visits_), EInOutError);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace vemblow::robust
