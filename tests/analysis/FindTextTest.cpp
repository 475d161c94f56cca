/*
 * Tests the text search under the log analysis: finding a text in raw bytes, choosing the code
 * page that says which bytes begin a two-byte character, and recognising a crawler in a line. The
 * code page matters because the second byte of such a character can equal a bracket or a letter
 * and must not count as one.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "analysis/LogAnalysis.h"

namespace vemblow {
namespace {

using namespace std::string_literals;

// Places count bytes from 1, and 0 means not found. A zero byte ends either text. In GBK the byte
// 0x81 takes the S behind it as its second byte, so in the case with two Sogou tokens the first
// does not count and the second is found at 8.
TEST(FindTextTest, FindsTheFirstCountingPlace) {
  const TCodePage single;
  const TCodePage gbk = TCodePage::Gbk();
  const TCodePage sjis = TCodePage::ShiftJis();
  struct Case {
    const char* name;
    std::string sub;
    std::string s;
    const TCodePage& page;
    std::int64_t want;
  };
  const Case cases[] = {
      {"second and fourth bytes", "[", "a[b[", single, 2},
      {"empty text to search", "[", "", single, 0},
      {"empty text to look for", "", "abc", single, 0},
      {"none", "x", "abc", single, 0},
      {"case-sensitive", "Googlebot", "googlebot", single, 0},
      {"at the start", "ab", "abab", single, 1},
      {"only in front of a zero byte", "bot", "Google\0bot"s, single, 0},
      {"in front of a zero byte", "Goo", "Goo\0gle"s, single, 1},
      {"a zero byte ends what is looked for", "Goo\0x"s, "Googlebot", single, 1},
      {"a zero byte first", "a", "\0a"s, single, 0},
      // 0xB0 leads in GBK: "\xB0[" is one character, so its '[' does not count.
      {"second byte skipped", "[", "\xB0[x[", gbk, 4},
      {"second byte only", "[", "\xB0[", gbk, 0},
      {"after a whole character", "[", "\xB0\xB0[", gbk, 3},
      {"odd run of lead bytes", "[", "\xB0\xB0\xB0[[", gbk, 5},
      {"token on a second byte", "Sogou", "\x81Sogou Sogou", gbk, 8},
      {"single-byte page counts every place", "[", "\xB0[", single, 2},
      {"Shift-JIS leads at 0x81-0x9F", "[", "\x9F[", sjis, 0},
      {"Shift-JIS 0xA0 is a whole character", "[", "\xA0[", sjis, 2},
      {"Shift-JIS leads at 0xE0-0xFC", "[", "\xE0[\xFD[", sjis, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindText(c.sub, c.s, c.page), c.want);
  }
}

TEST(FindTextTest, CodePagesFollowTheCharsetName) {
  // Tests both ends of the lead byte range 0x81 to 0xFE and the bytes just outside it. The mixed
  // spellings show that upper and lower case are both taken.
  for (const char* wide : {"GB2312", "EUC-CN", "gbk", "GB18030", "CP936", "BIG5", "Big5-HKSCS",
                           "CP950", "EUC-KR", "CP949", "UHC"}) {
    SCOPED_TRACE(wide);
    const TCodePage page = TCodePage::FromCharset(wide);
    EXPECT_TRUE(page.IsLeadByte(0x81));
    EXPECT_TRUE(page.IsLeadByte(0xFE));
    EXPECT_FALSE(page.IsLeadByte(0x80));
    EXPECT_FALSE(page.IsLeadByte(0xFF));
  }
  for (const char* sjis : {"SHIFT_JIS", "SJIS", "cp932"}) {
    SCOPED_TRACE(sjis);
    const TCodePage page = TCodePage::FromCharset(sjis);
    EXPECT_TRUE(page.IsLeadByte(0x9F));
    EXPECT_FALSE(page.IsLeadByte(0xA0));
    EXPECT_TRUE(page.IsLeadByte(0xE0));
    EXPECT_TRUE(page.IsLeadByte(0xFC));
    EXPECT_FALSE(page.IsLeadByte(0xFD));
  }
  // UTF-8 is not treated as double-byte. The later bytes of its characters are 0x80 or above, so
  // an ASCII token cannot be mistaken inside one.
  for (const char* single : {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", ""}) {
    SCOPED_TRACE(single);
    EXPECT_FALSE(TCodePage::FromCharset(single).IsDoubleByte());
  }
  // The Windows code page numbers, which Windows converts text by.
  const std::pair<const char*, unsigned> numbers[] = {
      {"GB2312", 936},
      {"EUC-CN", 936},
      {"gbk", 936},
      {"CP936", 936},
      {"GB18030", 54936},
      {"Big5", 950},
      {"Big5-HKSCS", 950},
      {"EUC-KR", 949},
      {"UHC", 949},
      {"Shift_JIS", 932},
      {"cp932", 932},
      {"UTF-8", 65001},
      {"CP1252", 1252},
      {"ISO-8859-1", 0},
      {"CP", 0},
      {"CP12345678", 0},
      {"", 0},
  };
  // CP1252 gives the number in its name, but CP with no digits or with eight gives 0, as do
  // ISO-8859-1 and the empty name. GB18030 has the lead bytes of GBK but its own number.
  for (const auto& [charset, number] : numbers) {
    SCOPED_TRACE(charset);
    EXPECT_EQ(TCodePage::FromCharset(charset).WindowsCodePage(), number);
  }
  EXPECT_EQ(TCodePage().WindowsCodePage(), 0u);
}

class MatchCrawlerTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  // The text starts as "untouched", so a line that names no crawler shows that MatchCrawler leaves
  // its output alone.
  std::string Match(const std::string& line) const {
    TText found = TText::Static("untouched");
    analysis_.MatchCrawler(line, found);
    return found.ToString();
  }
  TLogAnalysis analysis_;
};

// The order of the crawler table decides, not the place in the line: Baiduspider wins although
// Sogou and msnbot stand before it.
TEST_F(MatchCrawlerTest, TakesTheFirstTokenInTableOrder) {
  struct Case {
    const char* name;
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"Googlebot before Sogou", "\"Sogou web spider\" Googlebot/2.1", "Googlebot"},
      {"Baiduspider first of all", "Sogou msnbot Baiduspider", "Baiduspider"},
      {"lower case matches nothing", "googlebot", "untouched"},
      {"Slurp needs the exclamation mark", "Yahoo Slurp", "untouched"},
      {"Slurp needs the single space", "Yahoo!  Slurp", "untouched"},
      {"Slurp", "(compatible; Yahoo! Slurp; http://help.yahoo.com)", "Yahoo! Slurp"},
      {"msnbot with a suffix", "msnbot-media/1.1", "msnbot"},
      {"token in the page", "GET /about-Baiduspider.html", "Baiduspider"},
      {"YoudaoBot", "YoudaoBot/1.0", "YoudaoBot"},
      {"empty line", "", "untouched"},
      {"token behind a zero byte", "x\0Googlebot"s, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Match(c.line), c.want);
  }
}

TEST_F(MatchCrawlerTest, StoresTheTableTextNotTheLines) {
  TText found;
  analysis_.MatchCrawler("66.249.66.1 Googlebot", found);
  // Compares pointers, not characters: the result has to refer to the table's own bytes, not to
  // the line's.
  EXPECT_EQ(found.Data(), CrawlerNames[1].Data());
}

}  // namespace
}  // namespace vemblow
