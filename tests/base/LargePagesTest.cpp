// Memory mapped from the system: pages given back from inside a block leave every byte around
// the range as it was.

#include "platform/base/LargePages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace vemblow {
namespace {

TEST(LargePagesTest, GivingBackPagesInsideABlockKeepsTheBytesAroundThem) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kBytes = 64 * kPage;
  struct TCase {
    std::size_t from;
    std::size_t to;
  };
  // Starting and ending inside pages, on page bounds, within one page, the whole block.
  const TCase cases[] = {
      {100, 40 * kPage + 7}, {16 * kPage, 48 * kPage}, {kPage + 1, kPage + 100}, {0, kBytes}};
  for (const TCase& c : cases) {
    auto* block = static_cast<unsigned char*>(MapZeroed(kBytes));
    std::memset(block, 0xAB, kBytes);
    ReleaseZeroedPages(block + c.from, c.to - c.from);
    for (std::size_t i = 0; i < kBytes; ++i) {
      if (i >= c.from && i < c.to) continue;
      ASSERT_EQ(block[i], 0xAB) << c.from << "-" << c.to << " at " << i;
    }
#if defined(__linux__)
    // A whole page of the range is given back: it reads as zero again.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t first = (c.from + page - 1) / page * page;
    if (first + page <= c.to) {
      EXPECT_EQ(block[first], 0) << c.from << "-" << c.to;
    }
#endif
    UnmapZeroed(block, kBytes);
  }
}

}  // namespace
}  // namespace vemblow
