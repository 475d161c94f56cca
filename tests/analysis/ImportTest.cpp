#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "Rows.h"
#include "Sources.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/InOutError.h"

namespace vemblow {
namespace {

using namespace std::string_literals;
using support::Rows;
using support::TRow;

const std::vector<TRow> kBlank = support::kNoVisit;

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  std::vector<TRow> Import(const std::string& bytes, std::size_t chunk = SIZE_MAX) {
    TMemorySource source(bytes, chunk);
    analysis_.LoadLog(source, visits_);
    return Rows(visits_);
  }
  TLogAnalysis analysis_;
  TStringGrid visits_{4, 1, 0, 0};
};

TEST_F(ImportTest, CutsTheFieldsOfACommonLayoutLine) {
  EXPECT_EQ(Import("66.249.66.1 - - [10/Oct/2010:13:55:36 -0700] \"GET /a/b.html?x=1 HTTP/1.1\" "
                   "200 2326 \"-\" \"Mozilla/5.0 (compatible; Googlebot/2.1)\"\n"),
            (std::vector<TRow>{{"Googlebot", "10/Oct/2010:13:55:36 -0700", "66.249.66.1 ",
                                "/a/b.html?x=1 HTTP/1.1"}}));
}

TEST_F(ImportTest, LinesLackingAMarkerAreCutByTheSameArithmetic) {
  struct Case {
    const char* name;
    std::string line;
    TRow want;
  };
  const Case cases[] = {
      {"no ' - - ' leaves the address empty",
       "1.2.3.4 - frank [t] \"GET /p HTTP/1.0\" 200 1 Sogou",
       {"Sogou", "t", "", "/p HTTP/1.0"}},
      {"no ']' leaves the time empty",
       "1.2.3.4 - - [t \"GET /p HTTP/1.0\" Sogou",
       {"Sogou", "", "1.2.3.4 ", "/p HTTP/1.0"}},
      {"no '[' takes everything in front of ']'",
       "1.2.3.4 - - t] \"GET /p HTTP/1.0\" Sogou",
       {"Sogou", "1.2.3.4 - - t", "1.2.3.4 ", "/p HTTP/1.0"}},
      {"a POST takes the bytes from the fifth on",
       "1.2.3.4 - - [t] \"POST /f HTTP/1.1\" 200 5 \"-\" \"Googlebot\"",
       {"Googlebot", "t", "1.2.3.4 ", "3.4 - - [t] \"POST /f HTTP/1.1"}},
      {"no '\" ' leaves the page empty",
       "1.2.3.4 - - [t] \"GET /p\"Sogou",
       {"Sogou", "t", "1.2.3.4 ", ""}},
      {"'\" ' in front of '\"GET'",
       "a\" b - - [t] \"GET /p HTTP/1.0\" Sogou",
       {"Sogou", "t", "a\" b ", ""}},
      {"']' in front of '['",
       "[::1]x - - [t] \"GET /p HTTP/1.0\" Sogou",
       {"Sogou", "::1", "[::1]x ", "/p HTTP/1.0"}},
      {"no marker at all", "Sogou", {"Sogou", "", "", ""}},
      {"'\"GET' at the very end", "1.2.3.4 - - [t] Sogou \"GET", {"Sogou", "t", "1.2.3.4 ", ""}},
      {"the character after GET is skipped whatever it is",
       "1.2.3.4 - - [t] \"GETX/p HTTP/1.0\" YoudaoBot",
       {"YoudaoBot", "t", "1.2.3.4 ", "/p HTTP/1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Import(c.line + "\n"), std::vector<TRow>{c.want});
  }
}

TEST_F(ImportTest, LineEndsAndTheEndMark) {
  const std::string a = "1.1.1.1 - - [a] \"GET /a HTTP/1.0\" 200 1 \"-\" \"Googlebot\"";
  const std::string b = "2.2.2.2 - - [b] \"GET /b HTTP/1.0\" 200 1 \"-\" \"msnbot\"";
  const std::vector<TRow> both = {{"Googlebot", "a", "1.1.1.1 ", "/a HTTP/1.0"},
                                  {"msnbot", "b", "2.2.2.2 ", "/b HTTP/1.0"}};
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(Import(a + "\n" + b + "\n", chunk), both);
    EXPECT_EQ(Import(a + "\r\n" + b + "\r\n", chunk), both);
    EXPECT_EQ(Import(a + "\n" + b, chunk), both);
    EXPECT_EQ(Import(a + "\n" + b + "\n\x1A" + a + "\n", chunk), both);
    EXPECT_EQ(Import(a + "\n" + b + "\x1A" + "tail Sogou\n", chunk), both);
    // A lone CR does not end a line: both lines become one, Googlebot's.
    const std::vector<TRow> one = Import(a + "\r" + b + "\r", chunk);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][0], "Googlebot");
    EXPECT_EQ(one[0][3], "/a HTTP/1.0");
  }
}

TEST_F(ImportTest, EachImportReplacesTheTable) {
  Import("1.1.1.1 - - [a] \"GET /a HTTP/1.0\" Googlebot\nx Sogou\n");
  EXPECT_EQ(visits_.RowCount(), 2);
  EXPECT_EQ(Import(""), kBlank);
  Import("x Sogou\n");
  EXPECT_EQ(Import("no crawler here\n\n"), kBlank);
}

TEST_F(ImportTest, AFailedReadKeepsTheRowsInFront) {
  const std::string line = "x - - [t] \"GET /p HTTP/1.0\" Sogou\n";
  TMemorySource source(line + line + line, 8, line.size() * 2 + 5, 1005);
  EXPECT_THROW(analysis_.LoadLog(source, visits_), EInOutError);
  EXPECT_EQ(visits_.RowCount(), 2);
  EXPECT_EQ(visits_.Cell(3, 1), "/p HTTP/1.0");
}

TEST_F(ImportTest, AFileThatCannotBeOpenedLeavesOneBlankRow) {
  Import("x Sogou\ny Sogou\n");
  try {
    analysis_.LoadLogFile(std::string(VEMBLOW_SOURCE_DIR) + "/no-such-file.log", visits_);
    FAIL() << "expected an input/output error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(ErrorReportText(error.what()), "File not found.");
  }
  EXPECT_EQ(Rows(visits_), kBlank);
}

TEST_F(ImportTest, ReadsTheFileFromDisk) {
#ifdef _WIN32
  const std::string path =
      ::testing::TempDir() + "vemblow-import-" + std::to_string(GetCurrentProcessId()) + ".log";
#else
  char path[] = "/tmp/vemblow-import-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);  // a file still open for writing is refused where the share rule holds
#endif
  std::ofstream(path, std::ios::binary) << "a - - [t] \"GET /p HTTP/1.0\" Baiduspider\r\n";
  analysis_.LoadLogFile(path, visits_);
  std::remove(&path[0]);
  EXPECT_EQ(Rows(visits_), (std::vector<TRow>{{"Baiduspider", "t", "a ", "/p HTTP/1.0"}}));
}

TEST(CopyClampedTest, ClampsToTheText) {
  struct Case {
    std::string s;
    std::int64_t start;
    std::int64_t count;
    std::string want;
  };
  const Case cases[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 2, "ab"}, {"abcdef", -9, 2, "ab"},
      {"abcdef", 6, 5, "f"},   {"abcdef", 7, 1, ""},   {"abcdef", 1, -1, ""},
      {"abcdef", 1, 0, ""},    {"", 1, 5, ""},         {"a\0b"s, 1, 3, "a\0b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s + " " + std::to_string(c.start) + " " + std::to_string(c.count));
    EXPECT_EQ(CopyClamped(c.s, c.start, c.count), c.want);
  }
}

}  // namespace
}  // namespace vemblow
