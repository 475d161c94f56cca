#include "platform/base/StringGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vemblow {
namespace {

TEST(StringGridTest, HasTheComponentDefaults) {
  const TStringGrid grid;
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.ColWidth(4), 64);
  EXPECT_EQ(grid.RowHeight(4), 24);
  EXPECT_TRUE(grid.Cell(2, 3).Empty());
}

TEST(StringGridTest, RowCountNeverBelowOneAndLowersFixedRows) {
  struct Case {
    const char* name;
    std::int64_t rows;
    std::int64_t wantRows;
    int wantFixed;
  };
  const Case cases[] = {
      {"above fixed keeps it", 3, 3, 1},
      {"at fixed lowers it", 1, 1, 0},
      {"zero becomes one", 0, 1, 0},
      {"negative becomes one", -5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringGrid grid(4, 2, 0, 1);
    grid.SetRowCount(c.rows);
    EXPECT_EQ(grid.RowCount(), c.wantRows);
    EXPECT_EQ(grid.FixedRows(), c.wantFixed);
  }
  // Growing again does not bring the fixed row back.
  TStringGrid grid(4, 2, 0, 1);
  grid.SetRowCount(1);
  grid.SetRowCount(5);
  EXPECT_EQ(grid.FixedRows(), 0);
}

TEST(StringGridTest, FixedCountsMustStayBelowTheCounts) {
  TStringGrid grid(2, 2, 0, 0);
  EXPECT_THROW(grid.SetFixedRows(2), std::invalid_argument);
  EXPECT_THROW(grid.SetFixedCols(-1), std::invalid_argument);
  EXPECT_THROW(grid.SetCell(2, 0, TText::Static("x")), std::out_of_range);
  EXPECT_THROW(grid.SetCell(0, 2, TText::Static("x")), std::out_of_range);
  EXPECT_TRUE(grid.Cell(9, 9).Empty());
}

TEST(StringGridTest, DroppedRowsComeBackEmpty) {
  TStringGrid grid(4, 1, 0, 0);
  for (std::int64_t r = 0; r < 20000; ++r) {
    grid.SetRowCount(r + 1);
    grid.Cells(static_cast<int>(r % 4), r) = TText::Copy(std::to_string(r));
  }
  EXPECT_EQ(grid.Cell(3, 19999), "19999");
  grid.SetRowCount(1);
  grid.SetRowCount(20000);
  EXPECT_TRUE(grid.Cell(1, 1).Empty());
  EXPECT_TRUE(grid.Cell(3, 19999).Empty());
  EXPECT_EQ(grid.Cell(0, 0), "0");
}

TEST(StringGridTest, CopiedCellsShareBytesAndOutliveTheSourceGrid) {
  auto visits = std::make_unique<TStringGrid>(4, 1, 0, 0);
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  visits->Cells(3, 0) = TText(arena->Put("/index.html HTTP/1.1"), store);
  const std::string big(70000, 'p');  // longer than a packed cell holds
  visits->Cells(2, 0) = TText::Copy(big);

  TStringGrid listing(4, 2, 0, 1);
  listing.Cells(3, 1) = visits->Cell(3, 0);
  listing.Cells(2, 1) = visits->Cell(2, 0);
  EXPECT_EQ(listing.CellView(3, 1).data(), visits->CellView(3, 0).data());
  visits.reset();
  EXPECT_EQ(listing.Cell(3, 1), "/index.html HTTP/1.1");
  EXPECT_EQ(listing.Cell(2, 1), big);
}

TEST(StringGridTest, GridsCopyingBothWaysStillFreeTheirBytes) {
  // Two grids that take cells from each other must not keep each other's bytes alive forever:
  // run under LeakSanitizer, a reference cycle would show as a leak.
  auto a = std::make_unique<TStringGrid>(1, 1, 0, 0);
  auto b = std::make_unique<TStringGrid>(1, 1, 0, 0);
  a->Cells(0, 0) = TText::Copy("from a");
  b->Cells(0, 0) = a->Cell(0, 0);
  a->SetRowCount(2);
  a->Cells(0, 1) = b->Cell(0, 0);
  EXPECT_EQ(a->Cell(0, 1), "from a");
  a.reset();
  EXPECT_EQ(b->Cell(0, 0), "from a");
}

TEST(StringGridTest, RowsTakenFromTablesMadeAndFreedInTurnKeepTheirBytes) {
  // A set's files are read into tables of their own, appended and freed one after another, so
  // each new table's stores may sit where the last one's did: the table appended to must still
  // keep every one of them alive.
  TStringGrid all(1, 1, 0, 0);
  std::vector<std::string> expected;
  for (int i = 0; i < 64; ++i) {
    auto part = std::make_unique<TStringGrid>(1, 1, 0, 0);
    expected.push_back("file " + std::to_string(i));
    part->Cells(0, 0) = TText::Copy(expected.back());
    all.AppendRowsFrom(*part, std::vector<std::int64_t>{0});
  }
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(all.CellView(0, static_cast<std::int64_t>(i) + 1), expected[i]);
}

TEST(StringGridTest, SizesAndColumnsKeepTheirCells) {
  TStringGrid grid(2, 2, 1, 1);
  grid.Cells(1, 1) = TText::Static("kept");
  grid.SetColWidth(1, 100);
  grid.SetRowHeight(1, 30);
  grid.SetColCount(4);
  EXPECT_EQ(grid.Cell(1, 1), "kept");
  EXPECT_EQ(grid.ColWidth(1), 100);
  EXPECT_EQ(grid.ColWidth(3), 64);
  EXPECT_EQ(grid.RowHeight(1), 30);
  grid.SetColCount(1);
  EXPECT_EQ(grid.FixedCols(), 0);
  EXPECT_TRUE(grid.Cell(1, 1).Empty());
}

TEST(StringGridTest, TellsItsObserverOncePerAcknowledgement) {
  struct TCounter : TGridObserver {
    int calls = 0;
    void GridChanged(TStringGrid&) override { ++calls; }
  } counter;
  TStringGrid grid(4, 1, 0, 0);
  grid.SetObserver(&counter);
  grid.SetRowCount(1000);
  for (int r = 0; r < 1000; ++r) grid.Cells(0, r) = TText::Static("x");
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(grid.AcknowledgeChanges(), unsigned{gcShape | gcCells});
  grid.SetColWidth(0, 10);
  EXPECT_EQ(counter.calls, 2);
  EXPECT_EQ(grid.AcknowledgeChanges(), unsigned{gcSizes});
}

}  // namespace
}  // namespace vemblow
