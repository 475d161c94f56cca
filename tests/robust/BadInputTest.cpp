// The bad-input corpus: whatever bytes a log holds, the import keeps to the line and marker
// rules. Every case runs through the block import and the line-by-line import, from memory in
// several chunk and block sizes and from a file read in ranges on threads, in the code pages
// it names.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/InOutError.h"

namespace vemblow::robust {
namespace {

using namespace std::string_literals;
using support::kNoVisit;
using support::Rows;
using support::TRow;
using support::TRows;
using support::TTempLog;

enum TPages { kSingleByte = 1, kGbk = 2, kBoth = 3 };

struct TBadInputCase {
  const char* name;
  std::string bytes;
  TRows want;
  TPages pages = kBoth;
  /// The error a file holding the bytes gives, where the file import reads it otherwise than
  /// the bytes from memory: a gzip or zstd file is read as the text it holds.
  const char* fileError = nullptr;
};

const std::string kLine =
    "66.249.66.1 - - [10/Oct/2010:13:55:36 -0700] \"GET /a.html HTTP/1.1\" 200 2326 \"-\" "
    "\"Mozilla/5.0 (compatible; Googlebot/2.1)\"";
const TRow kLineRow = {"Googlebot", "10/Oct/2010:13:55:36 -0700", "66.249.66.1 ",
                       "/a.html HTTP/1.1"};

/// The bytes of `text` as UTF-16 in little-endian order, for ASCII text.
std::string Utf16(const std::string& text) {
  std::string out;
  for (char ch : text) out += std::string{ch, '\0'};
  return out;
}

/// Bytes that look like compressed data: a fixed pseudo-random sequence.
std::string Noise(std::size_t size) {
  std::string out;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    out += static_cast<char>(state >> 24);
  }
  return out;
}

const std::string kGzipHeader = "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03"s;
// With a stored file name (FLG.FNAME) and a modification time that holds no zero byte.
const std::string kGzipNamed = "\x1F\x8B\x08\x08\x61\x2A\x3B\x5F\x02\x03Googlebot.log\0"s;

const std::vector<TBadInputCase>& Cases() {
  static const std::vector<TBadInputCase> cases = {
      {"an empty file", "", kNoVisit},
      {"only line feeds", "\n\n\n", kNoVisit},
      {"only carriage returns", "\r\r\r\r", kNoVisit},
      {"0x1A as the first byte", "\x1A" + kLine + "\n", kNoVisit},
      {"a zero byte in front of the token",
       "1.2.3.4 - - [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"\0Googlebot\"\n"s, kNoVisit},
      {"a zero byte inside the token", "1.2.3.4 - - [t] \"GET /p HTTP/1.0\" \"Google\0bot\"\n"s,
       kNoVisit},
      {"a zero byte behind the token and every marker",
       "1.2.3.4 - - [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\0 [u] \"GET /x\" \n"s,
       {{"Googlebot", "t", "1.2.3.4 ", "/p HTTP/1.0"}}},
      {"a zero byte behind the token hides the markers behind it",
       "Googlebot\0"s + "1.2.3.4 - - [t] \"GET /p HTTP/1.0\" 200\n",
       {{"Googlebot", "", "", ""}}},
      {"a zero byte between the page's start and its end marker",
       "1.2.3.4 - - [t] \"GET /Googlebot\0/x HTTP/1.0\" 200 1\n"s,
       {{"Googlebot", "t", "1.2.3.4 ", ""}}},
      {"UTF-16 with a byte-order mark", "\xFF\xFE" + Utf16(kLine + "\r\n" + kLine + "\r\n"),
       kNoVisit},
      {"a gzip header in front of noise", kGzipHeader + Noise(4096), kNoVisit, kBoth,
       "Damaged compressed data"},
      {"a gzip header whose stored name holds a token, in front of noise",
       kGzipNamed + Noise(4096),
       {{"Googlebot", "", "", ""}},
       kBoth,
       "Damaged compressed data"},
      {"a UTF-8 byte-order mark in front of the first address",
       "\xEF\xBB\xBF" + kLine + "\n" + kLine + "\n",
       {{kLineRow[0], kLineRow[1], "\xEF\xBB\xBF" + kLineRow[2], kLineRow[3]}, kLineRow}},
      {"invalid UTF-8 in the page",
       "1.2.3.4 - - [t] \"GET /\xC3\x28\xA0\xFF?\xC0\xAF HTTP/1.1\" 200 1 \"-\" \"Googlebot\"\n",
       {{"Googlebot", "t", "1.2.3.4 ", "/\xC3\x28\xA0\xFF?\xC0\xAF HTTP/1.1"}}},
      {"raw GBK bytes in the page",
       "1.2.3.4 - - [t] \"GET /\xD6\xD0\xCE\xC4.html HTTP/1.1\" 200 1 \"-\" \"Sogou spider\"\n",
       {{"Sogou", "t", "1.2.3.4 ", "/\xD6\xD0\xCE\xC4.html HTTP/1.1"}}},
      {"'[' as the second byte of a GBK character is no marker",
       "\x81[a - - [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n",
       {{"Googlebot", "t", "\x81[a ", "/p HTTP/1.0"}},
       kGbk},
      {"'[' after 0x81 is a marker in a single-byte code page",
       "\x81[a - - [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n",
       {{"Googlebot", "a - - [t", "\x81[a ", "/p HTTP/1.0"}},
       kSingleByte},
      {"a token on the second byte of a GBK character", "x \x81Googlebot y\n", kNoVisit, kGbk},
      {"a token behind 0x81 in a single-byte code page",
       "x \x81Googlebot y\n",
       {{"Googlebot", "", "", ""}},
       kSingleByte},
      {"a token behind two lead bytes", "x \x81\x81Googlebot y\n", {{"Googlebot", "", "", ""}}},
      {"an address written as [::1]",
       "[::1] - - [10/Oct/2010:13:55:36 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"msnbot/2.0b\"\n",
       {{"msnbot", "::1", "[::1] ", "/ HTTP/1.1"}}},
      {"']' in front of '['",
       "::1] - - [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"msnbot\"\n",
       {{"msnbot", "", "::1] ", "/p HTTP/1.0"}}},
      {"' - - ' only inside the user agent",
       "1.2.3.4 - frank [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"Googlebot - - x\"\n",
       {{"Googlebot", "t", "1.2.3.4 - frank [t] \"GET /p HTTP/1.0\" 200 1 \"-\" \"Googlebot ",
         "/p HTTP/1.0"}}},
      {"'\"GET' at the very end of the line",
       "1.2.3.4 - - [t] Googlebot \"GET\r\n",
       {{"Googlebot", "t", "1.2.3.4 ", ""}}},
      {"'\"GET\"' directly followed by '\" '",
       "1.2.3.4 - - [t] \"GET\"\" 200 1 \"-\" \"Googlebot\"\n",
       {{"Googlebot", "t", "1.2.3.4 ", ""}}},
      {"'\"GET' closed at once",
       "1.2.3.4 - - [t] \"GET\" 200 1 \"-\" \"Googlebot\"\n",
       {{"Googlebot", "t", "1.2.3.4 ", ""}}},
      {"a one-byte page",
       "1.2.3.4 - - [t] \"GET x\" 200 1 \"-\" \"Googlebot\"\n",
       {{"Googlebot", "t", "1.2.3.4 ", "x"}}},
      {"a POST whose user agent holds \\\"GET",
       "1.2.3.4 - - [t] \"POST /f HTTP/1.1\" 200 5 \"-\" \"Mozilla \\\"GET /x\\\" Googlebot\"\n",
       {{"Googlebot", "t", "1.2.3.4 ", ""}}},
  };
  return cases;
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  void TearDown() override { SetAnsiCodePage(TCodePage()); }

  /// Imports `bytes` every way there is and checks each result against `want`: `sizes` serve
  /// as the memory source's chunk size, the import's block size, and the range size of a file
  /// read on four threads.
  void ExpectEveryWay(const std::string& bytes, const TRows& want,
                      const std::vector<std::size_t>& sizes, const char* fileError = nullptr) {
    const TTempLog file(bytes);
    for (std::size_t size : sizes) {
      SCOPED_TRACE("size " + std::to_string(size));
      analysis_.SetImportTuning({});
      TMemorySource chunked(bytes, size);
      analysis_.LoadLog(chunked, visits_);
      EXPECT_EQ(Rows(visits_), want) << "LoadLog in chunks";
      TMemorySource oracle(bytes, size);
      analysis_.LoadLogLineByLine(oracle, visits_);
      EXPECT_EQ(Rows(visits_), want) << "LoadLogLineByLine in chunks";
      analysis_.SetImportTuning({.blockSize = size, .rangeSize = size, .threads = 4});
      TMemorySource whole(bytes);
      analysis_.LoadLog(whole, visits_);
      EXPECT_EQ(Rows(visits_), want) << "LoadLog in blocks";
      if (fileError) {
        // The stored name is not part of the text, and no line ends in front of the noise.
        try {
          analysis_.LoadLogFile(file.Path(), visits_);
          ADD_FAILURE() << "the file import did not fail";
        } catch (const EInOutError& error) {
          EXPECT_STREQ(error.what(), fileError);
        }
        EXPECT_EQ(Rows(visits_), kNoVisit) << "LoadLogFile of a compressed file";
        continue;
      }
      analysis_.LoadLogFile(file.Path(), visits_);
      EXPECT_EQ(Rows(visits_), want) << "LoadLogFile in ranges on threads";
    }
  }

  TLogAnalysis analysis_;
  TStringGrid visits_{4, 1, 0, 0};
};

TEST_F(BadInputTest, EveryCaseGivesTheRowsTheRulesSay) {
  const TCodePage gbk = TCodePage::Gbk();
  for (const TBadInputCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (const TPages page : {kSingleByte, kGbk}) {
      if (!(c.pages & page)) continue;
      SCOPED_TRACE(page == kGbk ? "GBK" : "single-byte");
      SetAnsiCodePage(page == kGbk ? gbk : TCodePage());
      ExpectEveryWay(c.bytes, c.want, {1, 2, 7, 1 << 20}, c.fileError);
    }
  }
}

TEST_F(BadInputTest, ACrawlerLineAcrossEveryReadBoundary) {
  const std::string bytes = "1.1.1.1 - - [u] \"GET /n HTTP/1.0\" 200 1 \"-\" \"curl\"\r\n" + kLine +
                            "\r\n" + "tail without a line feed";
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= bytes.size() + 1; ++size) sizes.push_back(size);
  ExpectEveryWay(bytes, {kLineRow}, sizes);
}

}  // namespace
}  // namespace vemblow::robust
