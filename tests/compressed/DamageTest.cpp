// Damage keeps every byte of text in front of it: the decompressing source hands out what the
// format's library gives when its streaming decoder is fed a byte at a time, whatever the
// block and ring sizes, and the import keeps the rows of the lines that end in that text (a
// 0x1A in it ends the input cleanly).

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Compress.h"
#include "Rows.h"
#include "Sources.h"
#include "Streamed.h"
#include "TempLog.h"
#include "analysis/LogAnalysis.h"
#include "platform/base/InOutError.h"

namespace vemblow::compressed {
namespace {

using support::Import;
using support::Rows;
using support::StreamedText;
using support::TOutcome;
using support::TRows;
using support::TStreamed;

// Room for the text of a damaged test file, and more than any of them hands out.
constexpr std::size_t kStreamRoom = std::size_t{4} << 20;

const std::string kLine =
    "66.249.66.1 - - [21/Dec/2026:04:00:00 +0000] \"GET /a HTTP/1.1\" 200 5 \"-\" \"Googlebot\"\n";
const std::string kThreeLines = kLine + kLine + kLine;

/// Raw deflate data of `text` in blocks that are not final (a sync flush): the member goes on.
std::string OpenDeflate(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_SYNC_FLUSH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

const std::string kGzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
// A final deflate block of the reserved type 3, then a trailer's worth of bytes.
const std::string kReservedDeflateBlock = std::string("\x07", 1) + std::string(8, '\0');

/// A zstd frame (window 1 KiB, no checksum) with `text` in one raw block that is not the last.
std::string ZstdRawStart(std::string_view text) {
  const std::size_t header = text.size() << 3;  // raw, not last
  std::string frame("\x28\xb5\x2f\xfd\x00\x00", 6);
  for (int shift = 0; shift < 24; shift += 8) frame += static_cast<char>((header >> shift) & 0xff);
  return frame + std::string(text);
}
/// A zstd frame (window 1 KiB, no checksum) whose header gives `size` as its text's, with
/// `text` in one raw block, the frame's last where `last`.
std::string ZstdRawSized(std::string_view text, std::uint32_t size, bool last) {
  const std::size_t header = text.size() << 3 | (last ? 1 : 0);
  std::string frame("\x28\xb5\x2f\xfd\x80\x00", 6);
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((size >> shift) & 0xff);
  for (int shift = 0; shift < 24; shift += 8) frame += static_cast<char>((header >> shift) & 0xff);
  return frame + std::string(text);
}
// A last block of the reserved type 3.
const std::string kReservedZstdBlock("\x07\x00\x00", 3);

std::string WithFlags(std::string member, unsigned flags) {
  member[3] = static_cast<char>(static_cast<unsigned char>(member[3]) | flags);
  return member;
}

std::string Flipped(std::string bytes, std::size_t at, unsigned mask) {
  bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ mask);
  return bytes;
}

/// The line-by-line import of `text`, failing with the error `failure` behind it (none for 0).
TOutcome Oracle(const std::string& text, int failure) {
  return Import([&](const TLogAnalysis& a, TStringGrid& visits) {
    TMemorySource source(text, kNever, failure ? text.size() : kNever, failure);
    a.LoadLogLineByLine(source, visits);
  });
}

/// The import of the compressed `bytes` through a decompressing source at the given settings.
TOutcome ImportStream(const std::string& bytes, const TTuning& t, const TImportTuning& import) {
  return Import(
      [&](const TLogAnalysis& a, TStringGrid& visits) {
        auto source =
            OpenDecompressed(std::make_unique<TMemorySource>(bytes, t.inputChunk), t.tuning);
        a.LoadLog(*source, visits);
      },
      import);
}

const TImportTuning kImportTunings[] = {{}, {1, 0, 1}, {7, 61, 3, 20}, {64, 100, 8, 100}};

/// The stream's usual settings, and blocks of a byte: libzstd then keeps text of nearly every
/// call for the next one to hand out.
std::vector<TTuning> DamageTunings() {
  std::vector<TTuning> tunings(std::begin(kTunings), std::end(kTunings));
  tunings.push_back({"1-byte blocks, on the reading thread", {1, 1, 0, false}, kNever, 5});
  return tunings;
}

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCrawlerNames(); }
};

TEST_F(DamageTest, TheTextInFrontOfTheDamageIsReadAndImportedWhole) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;  // handed out in front of the damage
    std::size_t rows;  // the import keeps
    bool fails;        // the import fails after them (else a 0x1A ended it)
  };
  const std::string lineAndEnd = kLine + "\x1a" + kLine;
  std::vector<Case> cases = {
      {"gzip: three crawler lines, then a block of the reserved type",
       kGzipHeader + OpenDeflate(kThreeLines) + kReservedDeflateBlock, kThreeLines, 3, true},
      {"gzip: a line, 0x1A, then a block of the reserved type",
       kGzipHeader + OpenDeflate(lineAndEnd) + kReservedDeflateBlock, lineAndEnd, 1, false},
      {"gzip: a line and 0x1A in a member with a wrong CRC",
       Flipped(Gzip(lineAndEnd), Gzip(lineAndEnd).size() - 8, 1), lineAndEnd, 1, false},
      {"gzip: a member, then one with a wrong length",
       Gzip(kLine) + Flipped(Gzip(kThreeLines), Gzip(kThreeLines).size() - 1, 1),
       kLine + kThreeLines, 4, true},
  };
  for (const unsigned flag : {0x20u, 0x40u, 0x80u}) {
    cases.push_back(
        {"gzip: FLG " + std::to_string(flag), WithFlags(Gzip(kThreeLines), flag), "", 0, true});
    cases.push_back({"gzip: a member, then one with FLG " + std::to_string(flag),
                     Gzip(kLine) + WithFlags(Gzip(kThreeLines, 0, true), flag), kLine, 1, true});
  }
  if (HaveZstd()) {
    const std::string checked = Zstd(lineAndEnd);
    cases.push_back({"zstd: three crawler lines, then a block of the reserved type",
                     ZstdRawStart(kThreeLines) + kReservedZstdBlock, kThreeLines, 3, true});
    cases.push_back({"zstd: a line, 0x1A, then a block of the reserved type",
                     ZstdRawStart(lineAndEnd) + kReservedZstdBlock, lineAndEnd, 1, false});
    cases.push_back({"zstd: a line and 0x1A in a frame with a wrong checksum",
                     Flipped(checked, checked.size() - 1, 1), lineAndEnd, 1, false});
    cases.push_back({"zstd: a frame, then three lines and a block of the reserved type",
                     Zstd(kLine) + ZstdRawStart(kThreeLines) + kReservedZstdBlock,
                     kLine + kThreeLines, 4, true});
    // libzstd fails the call that ends such a block, and keeps a frame's text in room of the
    // size its header gives: the raw bytes beyond it fail as they come.
    const auto threeSize = static_cast<std::uint32_t>(kThreeLines.size());
    cases.push_back({"zstd: three lines in a last raw block of a frame that gives twice their size",
                     ZstdRawSized(kThreeLines, 2 * threeSize, true),
                     kThreeLines.substr(0, kThreeLines.size() - 1), 2, true});
    cases.push_back({"zstd: three lines in a raw block of a frame that gives the size of one",
                     ZstdRawSized(kThreeLines, static_cast<std::uint32_t>(kLine.size()), false),
                     kLine, 1, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TTuning& t : DamageTunings()) {
      SCOPED_TRACE(t.name);
      const TReadOut out = Read(c.bytes, t);
      EXPECT_EQ(out.error, ioDamagedCompressedData);
      EXPECT_EQ(out.text, c.text);
      for (const TImportTuning& import : kImportTunings) {
        const TOutcome got = ImportStream(c.bytes, t, import);
        EXPECT_EQ(got.rows.size(), std::max<std::size_t>(c.rows, 1));
        EXPECT_EQ(got, Oracle(c.text, c.fails ? ioDamagedCompressedData : 0));
      }
    }
    const support::TTempLog file(c.bytes);
    const TOutcome got = Import(
        [&](const TLogAnalysis& a, TStringGrid& visits) { a.LoadLogFile(file.Path(), visits); });
    EXPECT_EQ(got.error, c.fails ? "Damaged compressed data" : "");
    EXPECT_EQ(got.rows.size(), std::max<std::size_t>(c.rows, 1));
  }
}

/// Small files, in forms with several blocks and several members or frames.
std::vector<std::pair<std::string, std::string>> SmallForms() {
  std::string text;
  for (const char* agent : {"Googlebot/2.1", "curl/8.1", "Sogou web spider", "msnbot"})
    text +=
        "66.249.66.1 - - [21/Dec/2026:04:00:00 +0000] \"GET /a?b=c HTTP/1.1\" 200 512 \"-\" \"" +
        std::string(agent) + "\"\n";
  const std::string longer = text + text + text + text + "\x1a" + text;
  std::vector<std::pair<std::string, std::string>> forms = {
      {"gzip", Gzip(text)},
      {"gzip, stored", Gzip(text, 0)},
      {"gzip, a full header", Gzip(text, 9, true)},
      {"gzip, small blocks", GzipSmallBlocks(longer)},
      {"gzip, two members", Gzip(text, 1) + Gzip(text)},
  };
  if (HaveZstd()) {
    forms.push_back({"zstd", Zstd(text)});
    forms.push_back({"zstd -19", Zstd(text, 19)});
    forms.push_back({"zstd, small blocks", ZstdSmallBlocks(longer)});
    forms.push_back({"zstd, two frames", Zstd(text, 1) + Zstd(text)});
  }
  return forms;
}

TEST_F(DamageTest, DamageAtEveryOffsetGivesTheTextOfTheStreamingDecoderFedByteByByte) {
  std::size_t damaged = 0, cases = 0;
  for (const auto& [form, bytes] : SmallForms()) {
    SCOPED_TRACE(form);
    const std::size_t magic = form.starts_with("gzip") ? 2 : 4;
    for (std::size_t at = magic; at < bytes.size(); ++at) {
      for (const unsigned mask : {0x01u, 0xa4u}) {
        SCOPED_TRACE(::testing::Message() << "byte " << at << " ^ " << mask);
        const std::string broken = Flipped(bytes, at, mask);
        const TStreamed want = StreamedText(broken, kStreamRoom);
        ASSERT_FALSE(want.filled);
        const std::size_t pick = at * 2 + (mask & 1);
        const TReadOut out = Read(broken, kTunings[pick % std::size(kTunings)]);
        EXPECT_EQ(out.error, want.error);
        EXPECT_TRUE(out.text == want.text)
            << out.text.size() << " bytes handed out, " << want.text.size() << " by the library";
        const TOutcome got = ImportStream(broken, kTunings[(pick + 1) % std::size(kTunings)],
                                          kImportTunings[pick % std::size(kImportTunings)]);
        EXPECT_EQ(got, Oracle(want.text, want.error));
        damaged += want.error != 0;
        ++cases;
      }
    }
  }
  EXPECT_GT(damaged, cases / 2) << "most damage should be seen";
}

}  // namespace
}  // namespace vemblow::compressed
