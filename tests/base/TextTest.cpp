#include "platform/base/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace vemblow {
namespace {

TEST(TextTest, CopiesShareBytesAndOutliveTheirSource) {
  TText copy;
  {
    std::string source = "Googlebot/2.1";
    const TText owned = TText::Copy(source);
    source.assign(source.size(), 'x');  // the text holds bytes of its own
    copy = owned;
    EXPECT_EQ(copy.Data(), owned.Data());
  }
  EXPECT_EQ(copy, "Googlebot/2.1");
}

TEST(TextTest, KeepsEveryByteIncludingZeros) {
  const std::string bytes("a\0b\xff", 4);
  const TText text = TText::Copy(bytes);
  EXPECT_EQ(text.Size(), 4u);
  EXPECT_EQ(text.View(), bytes);
  EXPECT_TRUE(TText().Empty());
  EXPECT_EQ(TText(), TText::Copy(""));
}

TEST(TextTest, ArenaKeepsSmallAndLargeTextsApart) {
  TTextArena* arena = nullptr;
  const TStoreRef store = NewArena(arena);
  const std::string_view small = arena->Put("first");
  const std::string large(TTextArena::kChunkSize, 'L');
  const std::string_view big = arena->Put(large);
  const std::string_view next = arena->Put("second");
  EXPECT_EQ(small, "first");
  EXPECT_EQ(big, large);
  EXPECT_EQ(next, "second");
  // A large text gets a chunk of its own, so small ones keep packing into the current chunk.
  EXPECT_EQ(next.data(), small.data() + small.size());
  EXPECT_EQ(arena->BytesUsed(), large.size() + 11);
}

}  // namespace
}  // namespace vemblow
