#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace vemblow {
namespace {

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
  void AddVisit(const char* crawler, const char* page) {
    const std::int64_t row = visits_.Cell(0, 0).Empty() ? 0 : visits_.RowCount();
    analysis_.SetGridRows(row, visits_);
    visits_.Cells(0, row) = TText::Static(crawler);
    visits_.Cells(1, row) = TText::Static("t");
    visits_.Cells(2, row) = TText::Static("a ");
    visits_.Cells(3, row) = TText::Copy(page);
  }
  std::string Count(std::int64_t row) const { return summary_.Cell(1, row).ToString(); }
  void Select(const std::string& name) {
    analysis_.SetGridRows(0, listing_);
    analysis_.ShowCrawlerVisits(TText::Copy(name), visits_, listing_);
  }

  TLogAnalysis analysis_;
  TStringGrid visits_{4, 1, 0, 0};
  TStringGrid summary_{2, 5, 1, 1};
  TStringGrid listing_{4, 2, 0, 1};
};

TEST_F(ReportsTest, ABlankTableCountsZeroForEveryCrawler) {
  analysis_.CountVisits(visits_, summary_);
  EXPECT_EQ(summary_.RowCount(), 7);
  EXPECT_EQ(summary_.Cell(0, 0), "搜索引擎");
  EXPECT_EQ(summary_.Cell(1, 0), "次数");
  EXPECT_EQ(summary_.ColWidth(0), 100);
  EXPECT_EQ(summary_.ColWidth(1), 100);
  for (std::int64_t row = 1; row <= 6; ++row) {
    EXPECT_EQ(summary_.Cell(0, row), kCrawlerTokens[static_cast<std::size_t>(row - 1)]);
    EXPECT_EQ(Count(row), "0");
  }
}

TEST_F(ReportsTest, CountsAndListsInFileOrder) {
  AddVisit("Googlebot", "/first");
  AddVisit("Sogou", "/second");
  AddVisit("Googlebot", "/third");
  AddVisit("Googlebott", "/not a crawler of the table");
  analysis_.CountVisits(visits_, summary_);
  const char* want[] = {"0", "2", "0", "0", "0", "1"};
  for (std::int64_t row = 1; row <= 6; ++row) EXPECT_EQ(Count(row), want[row - 1]);

  Select("Googlebot");
  ASSERT_EQ(listing_.RowCount(), 3);
  EXPECT_EQ(listing_.Cell(3, 1), "/first");
  EXPECT_EQ(listing_.Cell(3, 2), "/third");
  EXPECT_EQ(listing_.Cell(0, 0), "搜索引擎");
  EXPECT_EQ(listing_.Cell(1, 0), "访问时间");
  EXPECT_EQ(listing_.Cell(2, 0), "来自");
  EXPECT_EQ(listing_.Cell(3, 0), "访问页面");
  const int widths[] = {60, 110, 80, 450};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(listing_.ColWidth(c), widths[c]);
  // The listing shares the visit table's bytes.
  EXPECT_EQ(listing_.CellView(3, 2).data(), visits_.CellView(3, 2).data());
}

// The listing finds its rows through what the last count found, which must never outlive the
// table or the crawler names it was found for.
TEST_F(ReportsTest, TheListingFollowsChangesAfterTheCount) {
  AddVisit("Googlebot", "/1");
  AddVisit("Sogou", "/2");
  AddVisit("Googlebot", "/3");
  const auto pagesListed = [&](const std::string& name) {
    Select(name);
    std::string pages;
    for (std::int64_t row = 1; row < listing_.RowCount(); ++row)
      pages += listing_.Cell(3, row).ToString();
    return pages;
  };
  analysis_.CountVisits(visits_, summary_);
  EXPECT_EQ(pagesListed("Googlebot"), "/1/3");

  visits_.Cells(0, 1) = TText::Static("Googlebot");  // a cell changed after the count
  EXPECT_EQ(pagesListed("Googlebot"), "/1/2/3");
  AddVisit("Sogou", "/4");  // a row added
  EXPECT_EQ(pagesListed("Sogou"), "/4");

  TStringGrid other(4, 1, 0, 0);  // a count of another table in between
  other.Cells(0, 0) = TText::Static("Sogou");
  analysis_.CountVisits(other, summary_);
  EXPECT_EQ(pagesListed("Sogou"), "/4");
  EXPECT_EQ(pagesListed("Googlebot"), "/1/2/3");

  // The crawler names changed: two the same, then none equal to the cells.
  analysis_.CountVisits(visits_, summary_);
  CrawlerNames[0] = TText::Static("Sogou");
  EXPECT_EQ(pagesListed("Sogou"), "/4");
  CrawlerNames[1] = TText::Static("Googlebo");
  EXPECT_EQ(pagesListed("Googlebot"), "/1/2/3");
  EXPECT_EQ(pagesListed("Googlebo"), "");
  FillCrawlerNames();
  EXPECT_EQ(pagesListed("Googlebot"), "/1/2/3");
}

// A table made in the place of one that was counted, with the same history of changes, is
// another table all the same.
TEST_F(ReportsTest, ATableInThePlaceOfACountedOneIsCountedAgain) {
  std::optional<TStringGrid> table;
  for (const char* crawler : {"Sogou", "Googlebot"}) {
    table.emplace(4, 1, 0, 0);
    table->Cells(0, 0) = TText::Static(crawler);
    if (std::string_view(crawler) == "Sogou") analysis_.CountVisits(*table, summary_);
  }
  analysis_.SetGridRows(0, listing_);
  analysis_.ShowCrawlerVisits(TText::Static("Googlebot"), *table, listing_);
  EXPECT_EQ(listing_.RowCount(), 2);
}

TEST_F(ReportsTest, SelectingCutsTheListingAndItsFixedRow) {
  AddVisit("Sogou", "/x");
  EXPECT_EQ(listing_.FixedRows(), 1);
  Select("msnbot");
  EXPECT_EQ(listing_.RowCount(), 1);  // a crawler without visits: the titles alone
  EXPECT_EQ(listing_.FixedRows(), 0);
  Select("Sogou");
  EXPECT_EQ(listing_.RowCount(), 2);
  EXPECT_EQ(listing_.FixedRows(), 0);
}

TEST_F(ReportsTest, TheEmptyNameListsTheBlankRow) {
  Select("");
  ASSERT_EQ(listing_.RowCount(), 2);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(listing_.Cell(c, 1).Empty());
}

TEST_F(ReportsTest, TitlesFollowTheUsersCodePage) {
  SetAnsiCodePage(TCodePage::Gbk());
  analysis_.CountVisits(visits_, summary_);
  SetAnsiCodePage(TCodePage());
  EXPECT_EQ(summary_.Cell(1, 0), "\xB4\xCE\xCA\xFD");  // 次数 in GBK
}

TEST_F(ReportsTest, TitlesACodePageCannotHoldStayAsWritten) {
  struct Case {
    const char* charset;
    bool keptInUtf8;
  };
  for (const Case& c : {Case{"ISO-8859-1", true}, Case{"GBK", false}, Case{"UTF-8", false}}) {
    SCOPED_TRACE(c.charset);
    SetAnsiCodePage(TCodePage::FromCharset(c.charset));
    analysis_.CountVisits(visits_, summary_);
    Select("Googlebot");
    SetAnsiCodePage(TCodePage());
    for (std::string_view title : {summary_.CellView(0, 0), listing_.CellView(3, 0)})
      EXPECT_EQ(IsUtf8InterfaceText(title), c.keptInUtf8);
    if (c.keptInUtf8) {
      EXPECT_EQ(listing_.Cell(3, 0), "访问页面");
    }
  }
  // A log's bytes are never taken for one, even where they are the same bytes.
  AddVisit("Googlebot", "访问页面");
  EXPECT_FALSE(IsUtf8InterfaceText(visits_.CellView(3, 0)));
}

}  // namespace
}  // namespace vemblow
