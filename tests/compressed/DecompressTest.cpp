// The decompressing source on its own: the text of every format through every block size,
// concatenated members and frames, bytes that are no compressed stream, damage and cut-off
// data at every offset, failed reads of the input, and progress in compressed bytes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Compress.h"
#include "OddLogs.h"
#include "Rows.h"
#include "Sources.h"
#include "TempLog.h"
#include "platform/base/Decompress.h"
#include "platform/base/InOutError.h"
#include "platform/base/LogFile.h"

namespace vemblow::compressed {
namespace {

struct TFormat {
  const char* name;
  std::function<std::string(std::string_view)> compress;
};

std::vector<TFormat> Formats() {
  std::vector<TFormat> formats = {
      {"gzip", [](std::string_view t) { return Gzip(t); }},
      {"gzip with a full header", [](std::string_view t) { return Gzip(t, 9, true); }},
      {"gzip, stored", [](std::string_view t) { return Gzip(t, 0); }},
  };
  if (HaveZstd()) {
    formats.push_back({"zstd", [](std::string_view t) { return Zstd(t); }});
    formats.push_back({"zstd -19", [](std::string_view t) { return Zstd(t, 19); }});
  }
  return formats;
}

std::vector<std::string> Texts() {
  return {"",
          "x",
          "1.2.3.4 - - [t] \"GET / HTTP/1.0\" 200 1 \"-\" \"Googlebot\"\n",
          std::string("\x1f\x8b\x28\xb5\x2f\xfd\r\n\x1a\0tail", 14),
          OddLog({.seed = 3, .lines = 300}),
          OddLog({.seed = 4, .lines = 3000, .withEnd = false})};
}

/// A few short log lines: small enough to be cut and damaged at every offset.
std::string ShortLog() {
  std::string log;
  for (const char* agent : {"Googlebot/2.1", "curl/8.1", "Sogou web spider", "Mozilla/5.0"})
    log +=
        std::string("66.249.66.1 - - [21/Dec/2026:04:00:00 +0000] \"GET /a?b=c HTTP/1.1\" 200 ") +
        "512 \"-\" \"" + agent + "\"\n";
  return log;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

TEST(DecompressTest, ReadsTheTextOfEveryFormatThroughEveryBlockSize) {
  const std::vector<std::string> texts = Texts();
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    for (const std::string& text : texts) {
      SCOPED_TRACE(text.size());
      const std::string bytes = format.compress(text);
      for (const TTuning& t : kTunings) {
        SCOPED_TRACE(t.name);
        // A hand-over between threads per byte costs too much for a text of megabytes.
        if (t.tuning.blockSize == 16 && text.size() > 100000) continue;
        const TReadOut out = Read(bytes, t);
        EXPECT_EQ(out.error, 0) << out.message;
        EXPECT_TRUE(out.text == text);
      }
    }
  }
}

TEST(DecompressTest, ReadsConcatenatedMembersAndFramesToTheEnd) {
  const std::string a = OddLog({.seed = 5, .lines = 200});
  const std::string b = "b\nbb\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  std::vector<Case> cases = {
      {"gzip: two members", Gzip(a) + Gzip(b), a + b},
      {"gzip: an empty member between", Gzip(a) + Gzip("") + Gzip(b, 0, true), a + b},
      {"gzip: a member behind a full header", Gzip(b, 6, true) + Gzip(a, 1), b + a},
  };
  if (HaveZstd()) {
    cases.push_back({"zstd: two frames", Zstd(a) + Zstd(b), a + b});
    cases.push_back({"zstd: a skippable frame between",
                     Zstd(a) + ZstdSkippable(100) + Zstd("") + Zstd(b), a + b});
    cases.push_back({"zstd as pzstd writes it, a skippable frame first", Pzstd(a, 3), a});
    cases.push_back({"zstd: skippable frames of the last and first kinds first, between, last",
                     ZstdSkippable(0, 15) + ZstdSkippable(9) + Zstd(a) + ZstdSkippable(100, 7) +
                         Zstd(b) + ZstdSkippable(3),
                     a + b});
    cases.push_back({"zstd: skippable frames alone", ZstdSkippable(5, 15) + ZstdSkippable(0), ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TTuning& t : kTunings) {
      SCOPED_TRACE(t.name);
      const TReadOut out = Read(c.bytes, t);
      EXPECT_EQ(out.error, 0) << out.message;
      EXPECT_TRUE(out.text == c.text);
    }
  }
}

/// Header fields as long as RFC 1952 lets them be: an extra field of 65,535 bytes, and a name
/// and a comment of a mebibyte each (they have no bound), with a header CRC over them all.
TGzipFields LongestFields() {
  return {GzipExtra(65535), std::string(std::size_t{1} << 20, 'n'),
          std::string(std::size_t{1} << 20, 'c'), true};
}

TEST(DecompressTest, ReadsGzipHeadersOfEveryLengthRfc1952Allows) {
  const std::string a = OddLog({.seed = 9, .lines = 200});
  const std::string b = "b\nbb\n";
  const TGzipFields longest = LongestFields();
  const TGzipFields longExtra{longest.extra, "", "", false};
  const TGzipFields longName{"", longest.name, "rotated", false};
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"an extra field of 65,535 bytes", GzipWithHeader(a, longExtra), a},
      {"an extra field of 65,535 bytes and a header CRC",
       GzipWithHeader(a, {longest.extra, "", "", true}), a},
      {"a name of 1 MiB and a comment", GzipWithHeader(a, longName), a},
      {"every field at its longest, and a header CRC", GzipWithHeader(a, longest), a},
      {"long headers on members after the first",
       Gzip(a) + GzipWithHeader(b, longest) + Gzip(b, 6, true) + GzipWithHeader(a, longName) +
           GzipWithHeader("", longExtra),
       a + b + b + a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LibraryText(c.bytes) == c.text) << "zlib reads the member, as gzip -t does";
    for (const TTuning& t : kTunings) {
      SCOPED_TRACE(t.name);
      const TReadOut out = Read(c.bytes, t);
      EXPECT_EQ(out.error, 0) << out.message;
      EXPECT_TRUE(out.text == c.text);
    }
    const support::TTempLog file(c.bytes);
    EXPECT_TRUE(ReadToEnd(*OpenLogFile(file.Path())).text == c.text);
  }
}

TEST(DecompressTest, ALongGzipHeaderCutOffOrDamagedIsDamage) {
  const std::string a = ShortLog();
  const TGzipFields longest = LongestFields();
  const std::string member = GzipWithHeader(a, longest);
  const std::size_t nameAt = 10 + 2 + longest.extra.size();
  const std::size_t commentAt = nameAt + longest.name.size() + 1;
  const std::size_t crcAt = commentAt + longest.comment.size() + 1;
  const auto changed = [&](std::size_t at) {
    std::string bytes = member;
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // in front of the damage
  };
  const Case cases[] = {
      {"cut in the extra field", member.substr(0, nameAt - 30000), ""},
      {"cut in the name", member.substr(0, nameAt + 500000), ""},
      {"cut in the comment", member.substr(0, commentAt + 700000), ""},
      {"cut in the header CRC", member.substr(0, crcAt + 1), ""},
      {"a member, then one cut in its name", Gzip(a) + member.substr(0, nameAt + 500000), a},
      {"a byte of the name changed", changed(nameAt + 600000), ""},
      {"a member, then one with a byte of its comment changed", Gzip(a) + changed(commentAt + 1000),
       a},
      {"a member, then one with a byte of its header CRC changed", Gzip(a) + changed(crcAt + 1), a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TTuning& t : kTunings) {
      SCOPED_TRACE(t.name);
      const TReadOut out = Read(c.bytes, t);
      EXPECT_EQ(out.error, ioDamagedCompressedData);
      EXPECT_EQ(out.message, "Damaged compressed data");
      EXPECT_TRUE(out.text == c.text);
    }
  }
}

TEST(DecompressTest, ACutSkippableFrameIsDamageAsACutFrameIs) {
  if (!HaveZstd()) GTEST_SKIP() << "a build without zstd";
  const std::string a = ShortLog(), b = "b\nbb\n";
  const std::string frameA = Zstd(a);
  // The stream's frames, each with its text.
  const std::pair<std::string, std::string> frames[] = {
      {PzstdSkippable(frameA.size()), ""},
      {frameA, a},
      {ZstdSkippable(9, 15), ""},
      {Zstd(b), b},
      {ZstdSkippable(0), ""},
      {ZstdSkippable(5, 1), ""},
  };
  std::string bytes, text;
  std::map<std::size_t, std::string> ends = {{0, ""}};  // where a frame ends: the text so far
  for (const auto& [frame, frameText] : frames) {
    bytes += frame;
    text += frameText;
    ends[bytes.size()] = text;
  }
  // Shorter than a magic number, the bytes are no zstd stream.
  for (std::size_t cut = kCompressionMagic; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const TReadOut out = Read(bytes.substr(0, cut), kTunings[cut % std::size(kTunings)]);
    const auto end = ends.lower_bound(cut);
    if (end->first == cut) {
      EXPECT_EQ(out.error, 0) << out.message;
      EXPECT_EQ(out.text, end->second);
      continue;
    }
    EXPECT_EQ(out.error, ioDamagedCompressedData);
    EXPECT_TRUE(IsPrefix(out.text, text));
    EXPECT_GE(out.text.size(), std::prev(end)->second.size())
        << "the text of the frames in front is handed out";
  }
}

TEST(DecompressTest, HandsOutAnythingElseByteForByte) {
  const std::string log = OddLog({.seed = 6, .lines = 100});
  for (const std::string& bytes :
       {std::string(), std::string("\x1f"), std::string("\x1f\x8a rest"), std::string("\x8b\x1f"),
        std::string("\x28\xb5\x2f"), std::string("\x28\xb5\x2f\xfc.."), std::string(" \x1f\x8b"),
        // Next to the magic numbers of skippable zstd frames, 0x184D2A50 to 0x184D2A5F.
        std::string("\x50\x2a\x4d"), std::string("\x4f\x2a\x4d\x18.."),
        std::string("\x60\x2a\x4d\x18.."), std::string("\x50\x2a\x4d\x19.."),
        std::string("\x50\x2b\x4d\x18.."), log}) {
    SCOPED_TRACE(bytes.substr(0, 8));
    for (const TTuning& t : kTunings) {
      SCOPED_TRACE(t.name);
      EXPECT_TRUE(Read(bytes, t).text == bytes);
    }
    // A source with positional reads is handed back itself, so the import still reads it by
    // ranges on several threads.
    auto positional = std::make_unique<TPositionalSource>(bytes);
    const TByteSource* given = positional.get();
    EXPECT_EQ(OpenDecompressed(std::move(positional)).get(), given);
  }
}

TEST(DecompressTest, OpensCompressedFilesAsSequentialSourcesOfTheFilesSize) {
  const std::string text = OddLog({.seed = 7, .lines = 500});
  const std::vector<TFormat> formats = Formats();
  for (const TFormat& format : formats) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.compress(text);
    const support::TTempLog file(bytes);
    const std::unique_ptr<TByteSource> source = OpenLogFile(file.Path());
    EXPECT_FALSE(source->CanReadAt());
    EXPECT_EQ(source->SizeHint(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(ReadToEnd(*source).text == text);
  }
  const support::TTempLog plain(text);
  EXPECT_TRUE(OpenLogFile(plain.Path())->CanReadAt());
}

TEST(DecompressTest, CountsProgressInCompressedBytes) {
  const std::string text = OddLog({.seed = 8, .lines = 3000});
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.compress(text);
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes, 1000),
                                   {.blockSize = 4096, .blocks = 2, .inputSize = 1000});
    EXPECT_EQ(source->SizeHint(), static_cast<std::int64_t>(bytes.size()));
    std::vector<char> buffer(1000);
    std::int64_t handed = 0, last = 0, steps = 0;
    while (const std::size_t got = source->Read(buffer.data(), buffer.size())) {
      handed += static_cast<std::int64_t>(got);
      const std::int64_t now = source->Consumed();
      EXPECT_GE(now, last);
      EXPECT_LE(now, static_cast<std::int64_t>(bytes.size()));
      steps += now > last;
      last = now;
    }
    EXPECT_EQ(handed, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(last, static_cast<std::int64_t>(bytes.size()));
    EXPECT_GT(steps, 3) << "progress should move on while the text is read";
  }
}

/// Every way reading the damaged `bytes` of `text` may end: with the whole text (damage the
/// format cannot see, such as a header's time), or with the new error after the text that the
/// reference library decodes in front of the damage.
void ExpectTextOrDamage(const TReadOut& out, const std::string& bytes, const std::string& text) {
  if (out.error == 0) {
    EXPECT_TRUE(out.text == text) << "undetected damage must leave the text as it was";
    return;
  }
  EXPECT_EQ(out.error, ioDamagedCompressedData);
  EXPECT_EQ(out.message, "Damaged compressed data");
  const std::string library = LibraryText(bytes);
  const std::size_t common = std::min(out.text.size(), library.size());
  EXPECT_TRUE(out.text.compare(0, common, library, 0, common) == 0)
      << "the text in front of the damage is the library's";
}

TEST(DecompressTest, CutOffStreamsFailAfterTheTextInFront) {
  const std::string text = ShortLog();
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.compress(text);
    const std::size_t magic = std::string_view(format.name).starts_with("gzip") ? 2 : 4;
    // Two members cut at the boundary between them are no damage.
    const std::string two = bytes + bytes;
    for (std::size_t cut = magic; cut < two.size(); ++cut) {
      SCOPED_TRACE(cut);
      const TTuning& t = kTunings[cut % std::size(kTunings)];
      const std::string cutOff = two.substr(0, cut);
      const TReadOut out = Read(cutOff, t);
      if (cut == bytes.size()) {
        EXPECT_EQ(out.error, 0);
        EXPECT_TRUE(out.text == text);
        continue;
      }
      EXPECT_EQ(out.error, ioDamagedCompressedData);
      EXPECT_TRUE(IsPrefix(out.text, text + text));
      ExpectTextOrDamage(out, cutOff, text + text);
    }
  }
}

TEST(DecompressTest, DamagedStreamsFailAfterTheTextInFront) {
  const std::string text = ShortLog() + ShortLog();
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.compress(text);
    const bool gzip = std::string_view(format.name).starts_with("gzip");
    // The checksum at the end covers the text: damage there is always seen.
    const std::size_t trailer = gzip ? 8 : 4;
    std::size_t failed = 0;
    for (std::size_t at = gzip ? 2 : 4; at < bytes.size(); ++at) {
      SCOPED_TRACE(at);
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0x5a : 0x01));
      const TReadOut out = Read(damaged, kTunings[at % std::size(kTunings)]);
      ExpectTextOrDamage(out, damaged, text);
      if (at >= bytes.size() - trailer) {
        EXPECT_NE(out.error, 0);
      }
      failed += out.error != 0;
    }
    EXPECT_GT(failed, (bytes.size() * 8) / 10) << "most damage should be seen";
    // Bytes behind the last member or frame that begin no other one.
    for (const std::string& tail : {std::string("junk"), std::string(1, '\0'),
                                    std::string(gzip ? "\x1f\x8b" : "\x28\xb5\x2f\xfd")}) {
      const TReadOut out = Read(bytes + tail, kTunings[0]);
      EXPECT_EQ(out.error, ioDamagedCompressedData);
      EXPECT_TRUE(out.text == text);
    }
  }
}

TEST(DecompressTest, RefusesAZstdBlockLargerThanItsWindowAsTheZstdToolDoes) {
  if (!HaveZstd()) GTEST_SKIP() << "a build without zstd";
  // A window of 2 KiB, a raw block of 7 bytes, then a compressed block that expands beyond the
  // window. ZSTD_decompress takes it; the streaming decoder and `zstd -d` do not.
  const std::string frame(
      "\x28\xb5\x2f\xfd\x00\x08\x38\x00\x00\x00\x00\x02\x03\x33\x33\x34\xd3\x90\x02\x02", 20);
  for (const TTuning& t : kTunings) {
    SCOPED_TRACE(t.name);
    const TReadOut out = Read(frame, t);
    EXPECT_EQ(out.error, ioDamagedCompressedData);
    ExpectTextOrDamage(out, frame, "");
  }
}

TEST(DecompressTest, AZstdFrameWithLessTextThanItsHeaderGivesIsDamaged) {
  if (!HaveZstd()) GTEST_SKIP() << "a build without zstd";
  // libzstd compares the content size with the text only when it has room for all of it at
  // once: given less, it ends such a frame cleanly where its last block is empty.
  struct Case {
    const char* name;
    std::string frame;
    std::string text;  // in front of the damage
  };
  const Case cases[] = {
      {"12 bytes given, two empty raw blocks",
       std::string("\x28\xb5\x2f\xfd\x20\x0c\x00\x00\x00\x01\x00\x00", 12), ""},
      {"2 MiB given, a raw block of 5 bytes and an empty last one",
       std::string("\x28\xb5\x2f\xfd\xa0\x00\x00\x20\x00\x28\x00\x00"
                   "abcd\n\x01\x00\x00",
                   20),
       "abcd\n"},
  };
  for (const Case& c : cases) {
    for (const TTuning& t : kTunings) {
      SCOPED_TRACE(std::string(c.name) + ", " + t.name);
      const TReadOut out = Read(c.frame, t);
      EXPECT_EQ(out.error, ioDamagedCompressedData);
      EXPECT_TRUE(IsPrefix(out.text, c.text));
    }
  }
}

TEST(DecompressTest, AFailedReadOfTheInputIsReportedAsItself) {
  const std::string text = OddLog({.seed = 11, .lines = 300});
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.compress(text);
    for (const std::size_t failAfter :
         {std::size_t{4}, std::size_t{100}, bytes.size() / 2, bytes.size() - 1, bytes.size()}) {
      SCOPED_TRACE(failAfter);
      const TReadOut out = Read(bytes, kTunings[failAfter % std::size(kTunings)], failAfter);
      EXPECT_EQ(out.error, 1005);
      EXPECT_TRUE(IsPrefix(out.text, text));
    }
  }
}

TEST(DecompressTest, AReaderThatLeavesEarlyStopsTheDecoding) {
  const std::string text(std::size_t{8} << 20, 'a');
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    const std::string bytes = format.compress(text);
    for (const std::size_t reads : {0, 1, 5}) {
      auto source = OpenDecompressed(std::make_unique<TMemorySource>(bytes),
                                     {.blockSize = 1024, .blocks = 2});
      char buffer[100];
      for (std::size_t n = 0; n < reads; ++n) ASSERT_GT(source->Read(buffer, sizeof buffer), 0u);
    }
  }
}

TEST(DecompressTest, TheDecodersWorkWhileAheadReadsTheTextInTurnWithTheReader) {
  // The decoding thread, as far ahead as it may go, reads in the reader's turn: more than its
  // ring holds, so it decodes some of that itself. The text comes out whole, in order.
  const std::string text = OddLog({.seed = 5, .lines = 2000});
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(format.compress(text), 777),
                                   {.blockSize = 1000, .blocks = 2, .inputSize = 500});
    TAheadWork* const ahead = source->AheadWork();
    ASSERT_NE(ahead, nullptr);
    std::mutex turn;
    std::string got;
    bool ended = false;
    // Reads while the turn is held; false once the text has ended.
    const auto readSome = [&](std::size_t most) {
      std::vector<char> buffer(most);
      for (std::size_t left = most; left > 0 && !ended;) {
        const std::size_t n = source->Read(buffer.data(), left);
        ended = n == 0;
        got.append(buffer.data(), n);
        left -= n;
      }
      return !ended;
    };
    std::atomic<int> aheadReads{0};
    // The decoding thread must not wait for the turn: its holder may be waiting for a block.
    ahead->Set([&](bool mayWait) {
      if (mayWait) return false;  // decoded to the end: the test's reader reads the rest
      const std::unique_lock lock(turn, std::try_to_lock);
      if (!lock.owns_lock() || ended) return false;
      ++aheadReads;
      readSome(4500);
      return true;
    });
    // The reader is slow at first: a byte at a time, a while apart, until the decoder has
    // taken a turn. It may have filled its ring before the work was set, and looks for work
    // again once a block is given back.
    for (int ms = 0; aheadReads.load() == 0 && ms < 10000; ++ms) {
      {
        const std::lock_guard lock(turn);
        readSome(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (bool more = true; more;) {
      const std::lock_guard lock(turn);
      more = readSome(300);
    }
    ahead->Set(nullptr);
    EXPECT_EQ(got, text);
    EXPECT_GT(aheadReads.load(), 0);
  }
}

TEST(DecompressTest, WithoutADecodingThreadBlocksAreLentWhileOneIsLeftToDecodeInto) {
  // A reader that keeps blocks lent: with every other block lent, Peek gives nothing and Read
  // goes on through the one left; blocks given back on another thread are lent again. Every
  // byte comes out once, in order, and the last block is read, never lent.
  const std::string text = OddLog({.seed = 6, .lines = 2000});
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.name);
    auto source = OpenDecompressed(std::make_unique<TMemorySource>(format.compress(text), 777),
                                   {.blockSize = 1000, .blocks = 3, .ownThread = false});
    ASSERT_EQ(source->AheadWork(), nullptr);
    std::string got;
    std::vector<void*> lent;
    int refused = 0;
    for (bool ended = false; !ended;) {
      if (const std::string_view peeked = source->Peek(); !peeked.empty()) {
        got.append(peeked);
        lent.push_back(source->Lend());
        continue;
      }
      char buffer[300];
      const std::size_t n = source->Read(buffer, sizeof buffer);
      got.append(buffer, n);
      ended = n == 0;
      if (lent.size() == 2) {
        // Refused with every other block lent: those go back from elsewhere.
        ++refused;
        std::thread([&] {
          for (void* block : lent) source->GiveBack(block);
        }).join();
        lent.clear();
      }
    }
    EXPECT_EQ(got, text);
    EXPECT_GT(refused, 3);
  }
}

#ifndef VEMBLOW_TEST_ZSTD
TEST(DecompressTest, RefusesZstdOnABuildWithoutIt) {
  // zstd -c of "hello\n"
  const std::string frame("\x28\xb5\x2f\xfd\x04\x58\x31\x00\x00hello\n\x53\x88\xbd\x91", 19);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a frame", frame},
      {"a frame as pzstd writes it", PzstdSkippable(frame.size()) + frame},
      {"a skippable frame of the last kind alone", ZstdSkippable(3, 15)},
      {"a cut skippable frame", ZstdSkippable(8).substr(0, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      OpenDecompressed(std::make_unique<TMemorySource>(c.bytes));
      ADD_FAILURE() << "a zstd stream was not refused";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode(), ioUnsupportedCompression);
      EXPECT_STREQ(error.what(), "Unsupported compressed data");
    }
  }
}
#endif

}  // namespace
}  // namespace vemblow::compressed
