// A long line followed in pieces on several threads: pieces appended one to another must give
// what following the whole line in one go gives.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "analysis/import/LongLine.h"

namespace vemblow {
namespace {

/// The bytes a field place stands for in `line`, read as the import reads them again.
std::string FieldBytes(const TLongLine::TFieldPlace& place, std::string_view line) {
  std::string bytes;
  std::int64_t skip = place.skip;
  for (std::size_t i = static_cast<std::size_t>(place.offset);
       i < line.size() && static_cast<std::int64_t>(bytes.size()) < place.size; ++i)
    if (line[i] == '\r')
      continue;
    else if (skip > 0)
      --skip;
    else
      bytes += line[i];
  return bytes;
}

struct TResult {
  int crawler;
  std::array<std::string, 3> fields;
  friend bool operator==(const TResult&, const TResult&) = default;
};

TResult Result(const TLongLine& line, std::string_view bytes) {
  TResult result{line.Crawler(), {}};
  const auto places = line.Fields();
  for (std::size_t i = 0; i < 3; ++i) result.fields[i] = FieldBytes(places[i], bytes);
  return result;
}

using namespace std::string_view_literals;

TEST(LongLineTest, PiecesAppendedEqualTheWholeLine) {
  const TCodePage page;
  const std::string_view lines[] = {
      "1.2.3.4 - - [01/Mar/2023] \"GET /index.html HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\""sv,
      "x Sogou y Googlebot - - [a] \"GET /p\" Yahoo! Slurp"sv,
      "no markers here, only msnbot at the end: msnbot"sv,
      "split Goo\rglebot and \" \r - \r- [t\r] \"G\rET /q\r\" done"sv,
      "zero \"GET /a\" Baidu\0spider after: Sogou [late] - - "sv,
      "[[]] - - - - \"\"GET \"GET /x\" \" \"  YoudaoBot"sv,
      "a zero at the start\0 Googlebot - - [t] \"GET /p\" "sv,
  };
  for (std::string_view bytes : lines) {
    SCOPED_TRACE(std::string(bytes));
    TLongLine whole(page);
    whole.Feed(bytes.data(), bytes.size(), 0);
    const TResult want = Result(whole, bytes);
    // Every cut, with the two pieces behind it followed on their own after what the first had
    // found, as one batch does.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      TLongLine first(page);
      first.Feed(bytes.data(), cut, 0);
      const std::size_t mid = cut + (bytes.size() - cut) / 2;
      TLongLine second(page), third(page);
      second.ResetAfter(first);
      third.ResetAfter(first);
      second.Feed(bytes.data() + cut, mid - cut, static_cast<std::int64_t>(cut));
      third.Feed(bytes.data() + mid, bytes.size() - mid, static_cast<std::int64_t>(mid));
      first.Append(second);
      first.Append(third);
      EXPECT_EQ(Result(first, bytes), want);
    }
  }
}

}  // namespace
}  // namespace vemblow
