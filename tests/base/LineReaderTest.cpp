#include "platform/base/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources.h"
#include "platform/base/InOutError.h"

namespace vemblow {
namespace {

std::vector<std::string> ReadAll(const std::string& bytes, std::size_t chunk, std::size_t block) {
  TMemorySource source(bytes, chunk);
  TLineReader reader(source, block);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.ReadLine(line)) lines.emplace_back(line);
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"empty input", "", {}},
      {"one line with LF", "abc\n", {"abc"}},
      {"last line without LF", "abc\ndef", {"abc", "def"}},
      {"empty lines count", "\n\nx\n", {"", "", "x"}},
      {"CRLF ends a line", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"lone CR is dropped, not a line end", "ab\rcd\ref\n", {"abcdef"}},
      {"CR-only endings make one line", "a\rb\rc\r", {"abc"}},
      {"CR inside a token vanishes", "Google\rbot\n", {"Googlebot"}},
      {"0x1A at the start ends the input",
       "a\n\x1A"
       "b\nc\n",
       {"a"}},
      {"0x1A inside a line keeps its front",
       "a\nbc\x1A"
       "d\ne\n",
       {"a", "bc"}},
      {"0x1A right after CR", "a\r\x1A\n", {"a"}},
      {"0x1A as the first byte",
       "\x1A"
       "abc\n",
       {}},
      {"zero bytes stay in the line", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"long line", std::string(100000, 'x') + "\ny", {std::string(100000, 'x'), "y"}},
  };
  return cases;
}

TEST(LineReaderTest, FollowsTheLineRulesAtEveryBoundary) {
  for (const LineCase& c : LineCases())
    for (std::size_t chunk : {1, 2, 3, 7, 64, 1 << 20})
      for (std::size_t block : {1, 2, 5, 16, 1 << 20}) {
        SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk) + " block " +
                     std::to_string(block));
        EXPECT_EQ(ReadAll(c.bytes, chunk, block), c.lines);
      }
}

TEST(LineReaderTest, AFailedReadReachesTheCallerAfterTheLinesInFront) {
  TMemorySource source("first\nsecond\nthird\n", 4, 9, 1005);
  TLineReader reader(source, 4);
  std::string_view line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "first");
  try {
    reader.ReadLine(line);
    FAIL() << "expected a read error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), 1005);
    EXPECT_STREQ(error.what(), "I/O error 1005");
  }
}

TEST(LineReaderTest, StopsReadingAtTheEndMark) {
  TMemorySource source("a\n\x1A" + std::string(1000, 'z'), 2);
  TLineReader reader(source, 4);
  std::string_view line;
  while (reader.ReadLine(line)) {
  }
  EXPECT_LT(reader.BytesRead(), 16u);  // nothing behind the mark is read
}

}  // namespace
}  // namespace vemblow
