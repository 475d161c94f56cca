// The grid's bulk paths at sizes where its storage changes shape: millions of cells.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "analysis/import/RepeatTexts.h"
#include "platform/base/LargePages.h"
#include "platform/base/StringGrid.h"

namespace vemblow {
namespace {

// Rows beyond what the grid keeps in small pages, so that slabs are taken, dropped and taken
// again; every cell that comes back must be empty.
TEST(BulkGridTest, CellsDroppedAndGrownAgainAreEmpty) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const std::string_view text = arena->Put("x");
  struct Case {
    const char* name;
    std::int64_t rows;
    std::int64_t keep;
  };
  const Case cases[] = {
      {"into the small pages", 300000, 1000},
      {"inside a slab", 300000, 150000},
      {"at a slab's edge", 300000, 131072},
      {"to one row", 300000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringGrid grid(4, 1, 0, 0);
    grid.AppendRows(std::vector<std::string_view>(static_cast<std::size_t>(c.rows) * 4, text),
                    store);
    ASSERT_EQ(grid.RowCount(), c.rows + 1);
    grid.SetRowCount(c.keep);
    EXPECT_EQ(grid.CellView(3, c.keep - 1), c.keep > 1 ? "x" : "");
    grid.SetRowCount(c.rows + 1);
    std::int64_t filled = 0;
    grid.VisitColumn(2, [&](std::int64_t, std::string_view cell) { filled += !cell.empty(); });
    EXPECT_EQ(filled, c.keep - 1);  // row 0 was the blank first row
  }
}

TEST(BulkGridTest, ListingRowsShareTheVisitTablesBytes) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  TStringGrid visits(4, 1, 0, 0);
  std::vector<std::string_view> cells;
  for (int r = 0; r < 200000; ++r)
    for (const char* cell : {"Googlebot", "t", "a", "p"}) cells.push_back(arena->Put(cell));
  cells.push_back(arena->Put("Sogou"));
  const std::string longPage(70000, 'p');
  for (std::string_view cell :
       {std::string_view("t"), std::string_view("a"), std::string_view(longPage)})
    cells.push_back(arena->Put(cell));
  visits.AppendRows(cells, store);
  TStringGrid listing(4, 1, 0, 0);
  listing.AppendRowsFrom(visits, {200001, 5, 1});
  ASSERT_EQ(listing.RowCount(), 4);
  EXPECT_EQ(listing.CellView(3, 1), longPage);
  EXPECT_EQ(listing.CellView(0, 2), "Googlebot");
  EXPECT_EQ(listing.CellView(3, 3).data(), visits.CellView(3, 1).data());
  // The listing keeps the bytes alive on its own.
  const std::string_view kept = listing.CellView(3, 1);
  visits.SetRowCount(1);
  visits.SetColCount(1);
  EXPECT_EQ(listing.CellView(3, 1), kept);
}

// A cut keeps the grid's pages for the rows to come, with their old cells in them: whatever
// comes back, by a copy or by growing, must show none of them.
TEST(BulkGridTest, ListingCutAndRefilledShowsNoOldCells) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const std::int64_t rows = 300000;
  std::vector<std::string_view> cells;
  for (std::int64_t r = 0; r < rows; ++r)
    for (const char* cell : {"Googlebot", "t", "a", "p"}) cells.push_back(arena->Put(cell));
  TStringGrid visits(4, 1, 0, 0);
  visits.AppendRows(cells, store);
  TStringGrid listing(5, 1, 0, 0);  // a column more than the visit table has
  listing.AppendRows(std::vector<std::string_view>(static_cast<std::size_t>(rows) * 5, "old"),
                     store);
  listing.SetRowCount(1);
  // Rows outside the visit table copy as blank rows.
  listing.AppendRowsFrom(visits, {-1, 7, rows + 5});
  ASSERT_EQ(listing.RowCount(), 4);
  for (const std::int64_t row : {1, 3})
    for (int col = 0; col < 5; ++col) EXPECT_EQ(listing.CellView(col, row), "") << row << col;
  EXPECT_EQ(listing.CellView(0, 2), "Googlebot");
  EXPECT_EQ(listing.CellView(4, 2), "");
  listing.SetRowCount(rows + 1);
  for (int col = 0; col < 5; ++col) {
    std::int64_t filled = 0;
    listing.VisitColumn(col, [&](std::int64_t, std::string_view cell) { filled += !cell.empty(); });
    EXPECT_EQ(filled, col < 4 ? 1 : 0) << col;
  }
}

// A listing of more than a million rows is copied in parts; every part lands in its place and
// long cells keep their bytes.
TEST(BulkGridTest, ListsMillionsOfRowsInOrder) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const std::string longPage(70000, 'p');
  std::vector<std::string_view> cells;
  const std::int64_t rows = 1100000;
  for (std::int64_t r = 0; r < rows; ++r) {
    cells.push_back(arena->Put(std::to_string(r)));
    for (int c = 1; c < 4; ++c)
      cells.push_back(r % 100000 == 7 && c == 3 ? std::string_view(longPage) : "x");
  }
  TStringGrid visits(4, 1, 0, 0);
  visits.AppendRows(cells, store);
  std::vector<std::int64_t> wanted;
  for (std::int64_t r = rows; r >= 1; --r) wanted.push_back(r);  // row r holds number r - 1
  TStringGrid listing(4, 1, 0, 0);
  listing.AppendRowsFrom(visits, wanted);
  ASSERT_EQ(listing.RowCount(), rows + 1);
  for (std::int64_t out = 1; out <= rows; out += 9973) {
    SCOPED_TRACE(out);
    EXPECT_EQ(listing.CellView(0, out), std::to_string(rows - out));
  }
  EXPECT_EQ(listing.CellView(3, rows - 7), longPage);
  EXPECT_EQ(listing.CellView(3, rows - 8), "x");
}

// Rows chosen by a key byte are copied in parts too; each part must land where the rows before
// it end, whatever the parts hold, over a listing cut with old cells in its pages.
TEST(BulkGridTest, ListsTheRowsOfAKeyInOrder) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const std::string longPage(70000, 'p');
  const std::int64_t rows = 1100000;
  std::vector<std::string_view> cells;
  std::vector<std::uint8_t> keys;
  for (std::int64_t r = 0; r < rows; ++r) {
    cells.push_back(arena->Put(std::to_string(r)));
    for (int c = 1; c < 4; ++c)
      cells.push_back(r % 100000 == 9 && c == 3 ? std::string_view(longPage) : "x");
    // Key 1 on every third row, but none in rows [300000, 700000) and all of [900000, 950000).
    const bool none = r >= 300000 && r < 700000;
    const bool all = r >= 900000 && r < 950000;
    keys.push_back(!none && (all || r % 3 == 0) ? 1 : 2);
  }
  TStringGrid visits(4, 1, 0, 0);
  visits.AppendRows(cells, store);  // row r + 1 holds number r
  keys.insert(keys.begin(), 0);     // the blank first row
  std::vector<std::int64_t> wanted;
  for (std::size_t r = 0; r < keys.size(); ++r)
    if (keys[r] == 1) wanted.push_back(static_cast<std::int64_t>(r));

  struct Case {
    const char* name;
    std::size_t keys;  // how many of the keys are given
  };
  const Case cases[] = {{"a key per row", keys.size()},
                        {"keys for part of the rows", 400000},
                        {"more keys than rows", keys.size() + 5}};
  keys.resize(keys.size() + 5, 1);
  TStringGrid listing(4, 1, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listing.SetRowCount(rows + 1);  // old cells in the pages the copy takes
    for (int col = 0; col < 4; ++col) listing.Cells(col, rows) = TText::Static("old");
    listing.SetRowCount(1);
    listing.AppendRowsWhere(visits, std::span(keys).first(c.keys), 1);
    std::vector<std::int64_t> expected;
    for (std::int64_t row : wanted)
      if (static_cast<std::size_t>(row) < c.keys) expected.push_back(row);
    ASSERT_EQ(listing.RowCount(), static_cast<std::int64_t>(expected.size()) + 1);
    for (std::size_t i = 0; i < expected.size(); ++i)
      for (int col = 0; col < 4; ++col)
        if (listing.CellView(col, static_cast<std::int64_t>(i) + 1) !=
            visits.CellView(col, expected[i]))
          FAIL() << "row " << i + 1 << " column " << col;
  }
  listing.SetRowCount(1);
  listing.AppendRowsWhere(visits, keys, 7);  // no row has the key
  EXPECT_EQ(listing.RowCount(), 1);
}

// The import's path at a size far beyond one text page: counted texts of two arenas, whose
// chunks share the large pages, written as cells of 4 bytes range by range, with sizes at
// either side of each head's and of the cells' limits. Every cell reads back its bytes, in the
// table and in a listing copied from it, which keeps them alive on its own.
TEST(BulkGridTest, CountedCellsOfManyTextPagesKeepTheirBytes) {
  std::array<TTextArena*, 2> arenas{};
  std::array<TStoreRef, 2> stores = {NewArena(arenas[0]), NewArena(arenas[1])};
  const auto text = [](std::int64_t row, int col) {
    if (row % 50000 == 11) return std::string(254 + static_cast<std::size_t>(col), 'h');
    if (row % 50000 == 12)
      return std::string(kMaxCountedSize - 1 + static_cast<std::size_t>(col), 'p');
    if (col == 1 && row % 7 == 0) return std::string();
    std::string bytes = std::to_string(row * 4 + col);
    bytes.resize(bytes.size() + static_cast<std::size_t>((row + col) % 23), '.');
    return bytes;
  };
  constexpr std::int64_t kRows = 600000;
  constexpr std::int64_t kRange = 1000;
  TStringGrid visits(4, 1, 0, 0);
  TStringGrid::TBulkWriter writer(visits);
  writer.ReserveRows(kRows);
  std::vector<TCellRef> cells;
  for (std::int64_t first = 0; first < kRows; first += kRange) {
    const auto a = static_cast<std::size_t>(first / kRange % 2);
    cells.clear();
    for (std::int64_t row = first; row < first + kRange; ++row)
      for (int col = 0; col < 4; ++col) {
        const TTextArena::TCounted counted = arenas[a]->PutCounted(text(row, col));
        cells.push_back(counted.ref != 0 || counted.bytes.empty()
                            ? counted.ref
                            : writer.Pack(counted.bytes, stores[a]));
      }
    ASSERT_TRUE(writer.GrowInPlace(first + kRange, stores[a].Get()));
    writer.Write(static_cast<std::size_t>(first) * 4, cells);
  }
  const std::size_t arenaBytes = arenas[0]->BytesUsed() + arenas[1]->BytesUsed();
  ASSERT_GT(arenaBytes, std::size_t{16} * kLargePage);
  stores = {};  // the table keeps them alive
  ASSERT_EQ(visits.RowCount(), kRows);
  for (std::int64_t row = 0; row < kRows; ++row)
    for (int col = 0; col < 4; ++col)
      if (visits.CellView(col, row) != text(row, col)) FAIL() << "row " << row << " column " << col;
  // Cells of 4 bytes, and a wide cell only for the texts beyond the counted sizes.
  EXPECT_LT(visits.OwnBytes(), arenaBytes + static_cast<std::size_t>(kRows) * 4 * 5);

  std::vector<std::uint8_t> keys(static_cast<std::size_t>(kRows));
  for (std::size_t row = 0; row < keys.size(); row += 3) keys[row] = 1;
  TStringGrid listing(4, 1, 0, 0);
  listing.AppendRowsWhere(visits, keys, 1);
  ASSERT_EQ(listing.RowCount(), (kRows + 2) / 3 + 1);
  EXPECT_EQ(listing.CellView(3, 1).data(), visits.CellView(3, 0).data());
  visits.Cells(2, 3) = TText::Copy("changed");
  EXPECT_EQ(visits.CellView(2, 3), "changed");
  EXPECT_EQ(visits.CellView(1, 3), text(3, 1));
  visits.SetRowCount(1);
  visits.Cells(0, 0) = TText();
  for (std::int64_t out = 1; out < listing.RowCount(); ++out)
    for (int col = 0; col < 4; ++col)
      if (listing.CellView(col, out) != text((out - 1) * 3, col))
        FAIL() << "listing row " << out << " column " << col;
}

// The scanners' recent addresses: texts that share their first bytes, or all but their size,
// take each other's slots over and over; each look-up must give a cell of its own bytes.
TEST(BulkGridTest, RecentTextsAreToldApartByAllTheirBytes) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  TRepeatTexts recent(*arena);
  const auto text = [](int n) {
    std::string bytes = "10.0.0." + std::to_string(n % 20000);
    bytes.resize(static_cast<std::size_t>(9 + n % 9), ' ');  // 9 to 17 bytes, 17 not kept
    return bytes;
  };
  for (int round = 0; round < 3; ++round)
    for (int n = 0; n < 60000; ++n) {
      const std::string bytes = text(n * 7919 % 60000);
      const TTextArena::TCounted kept = recent.Put(bytes);
      ASSERT_NE(kept.ref, 0u);
      ASSERT_EQ(CountedBytes(kept.ref), bytes) << n;
    }
}

// Millions of visits are counted in parts; every part must count, also the crawler cells that
// are copies of the names rather than the names' own bytes.
TEST(BulkGridTest, CountsMillionsOfVisits) {
  FillCrawlerNames();
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  TStringGrid visits(4, 1, 0, 0);
  const std::string_view copied = arena->Put("Sogou");
  std::vector<std::string_view> cells;
  const std::int64_t rows = 1500001;
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::string_view crawler = r % 3 == 0   ? CrawlerNames[1].View()
                                     : r % 3 == 1 ? copied
                                                  : std::string_view("Other");
    for (std::string_view cell :
         {crawler, std::string_view("t"), std::string_view("a"), std::string_view("p")})
      cells.push_back(cell);
  }
  visits.AppendRows(cells, store);
  TStringGrid summary(2, 5, 1, 1);
  TLogAnalysis().CountVisits(visits, summary);
  EXPECT_EQ(summary.CellView(1, 2), std::to_string((rows + 2) / 3));  // Googlebot
  EXPECT_EQ(summary.CellView(1, 6), std::to_string((rows + 1) / 3));  // Sogou
  EXPECT_EQ(summary.CellView(1, 1), "0");
}

// The rows whose cell holds a text, found by remembering what each cell met holds: the same as
// comparing every cell, whether equal texts share their bytes or not, whatever else the column
// holds (more texts than are remembered at once, empty cells, cells set one by one).
TEST(BulkGridTest, RowsWhereACellHoldsATextAreThoseThatCompareEqual) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const std::string_view shared = arena->Put("Googlebot");
  std::vector<std::string_view> cells;
  const std::int64_t rows = 200000;
  for (std::int64_t r = 0; r < rows; ++r) {
    std::string_view crawler = shared;
    if (r % 3 == 1) crawler = arena->Put("Googlebot");  // equal bytes elsewhere
    std::string other = "b";  // appended, not joined with +, which GCC 12 at -O3 warns about
    other += std::to_string(r % 97);
    if (r % 5 == 2) crawler = arena->Put(other);
    if (r % 11 == 4) crawler = {};
    for (int col = 0; col < 4; ++col) cells.push_back(col == 1 ? crawler : "x");
  }
  TStringGrid grid(4, 1, 0, 0);
  grid.AppendRows(cells, store);
  grid.Cells(1, 7) = TText::Copy("Googlebot");
  grid.Cells(1, 8) = TText::Copy("b3");
  for (const std::string_view text : {"Googlebot", "b3", "", "absent"}) {
    for (const auto& [first, last] :
         {std::pair<std::int64_t, std::int64_t>{0, rows + 1}, {-5, 1000}, {150001, rows + 50}}) {
      SCOPED_TRACE(std::string(text) + " in " + std::to_string(first) + ".." +
                   std::to_string(last));
      std::vector<std::int64_t> want, got;
      grid.VisitColumn(1, first, last, [&](std::int64_t row, std::string_view cell) {
        if (cell == text) want.push_back(row);
      });
      grid.VisitRowsWhere(1, text, first, last, [&](std::int64_t row) { got.push_back(row); });
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
}  // namespace vemblow
