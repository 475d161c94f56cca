#pragma once
// A seeded generator of logs made of the lines that take the import's slow and odd paths.

#include <cstdint>
#include <string>

namespace vemblow {

struct TOddLogOptions {
  std::uint32_t seed = 1;
  std::size_t lines = 2000;
  bool withEnd = true;  ///< may place one 0x1A somewhere
};

/// Log lines in the combined layout, mixed with tokens split by carriage returns, zero bytes
/// before, inside and after tokens, lead bytes of the double-byte code pages in front of tokens
/// and markers, lines lacking markers, long lines, empty lines, carriage-return-only endings,
/// several tokens in one line, and maybe a 0x1A and a last line without a line feed.
std::string OddLog(const TOddLogOptions& options);

}  // namespace vemblow
