#include "Decompress.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "Decoder.h"
#include "InOutError.h"
#include "LargePages.h"
#include "Parallel.h"

namespace vemblow {

namespace {

// Blocks of a mebibyte, as large as the import's blocks of lines: a reader waiting for the
// decoder is woken once per block, and that costs the decoding thread.
constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;
constexpr int kDefaultBlocks = 8;
constexpr std::size_t kDefaultInputSize = std::size_t{1} << 20;

/// Decodes the compressed input into blocks of text, one block at a time, on whichever thread
/// calls Fill.
class TBlockDecoder {
 public:
  /// A block of text and what the input had given for it.
  struct TDecodedBlock {
    char* bytes = nullptr;       // room for a block of text, in the source's ring
    std::size_t size = 0;        // bytes of text in it
    std::int64_t consumed = 0;   // compressed bytes decoded once it was filled
    bool last = false;           // the text ends with this block: at the stream's end, or
    std::exception_ptr failure;  // at damage or a failed read, then this is set
  };

  /// `head` holds the input's first bytes, already read from `input`.
  TBlockDecoder(std::unique_ptr<TByteSource> input, std::unique_ptr<TDecoder> decoder,
                std::string head, std::size_t inputSize)
      : input_(std::move(input)),
        decoder_(std::move(decoder)),
        in_(std::max(inputSize, head.size())),
        inEnd_(head.size()) {
    std::memcpy(in_.data(), head.data(), head.size());
  }

  const TByteSource& Input() const { return *input_; }
  TByteSource& Input() { return *input_; }

  /// Fills `block` (room for `room` bytes) with the text that follows the last block's.
  void Fill(TDecodedBlock& block, std::size_t room) {
    block.size = 0;
    block.last = false;
    block.failure = nullptr;
    try {
      while (block.size < room && !Decode(block, room)) {
      }
    } catch (...) {
      block.last = true;
      block.failure = std::current_exception();
    }
    block.consumed = consumed_;
  }

 private:
  /// One step of decoding into the block; true when the text has ended.
  bool Decode(TDecodedBlock& block, std::size_t room) {
    if (inAt_ == inEnd_ && !inputDone_) {
      inAt_ = 0;
      inEnd_ = input_->Read(in_.data(), in_.size());
      inputDone_ = inEnd_ == 0;
    }
    const std::size_t inLeft = inEnd_ - inAt_;
    const TDecoder::TStep step =
        decoder_->Decode(in_.data() + inAt_, inLeft, block.bytes + block.size, room - block.size);
    inAt_ += step.consumed;
    consumed_ += static_cast<std::int64_t>(step.consumed);
    block.size += step.produced;
    if (step.failure != 0) throw EInOutError(step.failure);
    if (step.consumed > 0) inStream_ = true;
    if (step.streamEnd) inStream_ = false;
    if (step.consumed == 0 && step.produced == 0 && !step.streamEnd) {
      // Input left that the decoder will not take, or no input left at all: the end, which
      // is clean only between members or frames.
      if (inLeft > 0 || inStream_) throw EInOutError(ioDamagedCompressedData);
      block.last = true;
      return true;
    }
    return false;
  }

  std::unique_ptr<TByteSource> input_;
  std::unique_ptr<TDecoder> decoder_;
  std::vector<char> in_;  // compressed bytes read from the input
  std::size_t inAt_ = 0;  // in_[inAt_, inEnd_) are read but not yet decoded
  std::size_t inEnd_ = 0;
  bool inputDone_ = false;     // the input's end has been read
  bool inStream_ = true;       // bytes of a member or frame were decoded since one last ended
  std::int64_t consumed_ = 0;  // compressed bytes decoded so far
};

/// The text of a compressed stream, decoded a bounded number of blocks ahead of the reader.
class TDecompressSource final : public TByteSource {
 public:
  TDecompressSource(TBlockDecoder decoder, const TDecompressTuning& tuning)
      : decoder_(std::move(decoder)),
        blockSize_(tuning.blockSize ? tuning.blockSize : kDefaultBlockSize) {
    blocks_.resize(static_cast<std::size_t>(tuning.blocks > 0 ? tuning.blocks : kDefaultBlocks));
    ring_.Allocate(blocks_.size(), blockSize_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      blocks_[i].bytes = ring_.Block(i);
      free_.push_back(&blocks_[i]);
    }
    // Decoding starts at once, before the import hands out its work, so that the pool's threads
    // take their parts away from the decoder's CPU.
    if (tuning.ownThread) try {
        // Every scanning thread waits on the decoding one: it runs on a CPU of its own.
        cpu_.emplace();
        worker_ = std::thread([this] { Decode(); });
      } catch (const std::system_error&) {
        // No thread to be had: decode on the reading thread.
      }
  }

  ~TDecompressSource() override {
    if (!worker_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  TDecompressSource(const TDecompressSource&) = delete;
  TDecompressSource& operator=(const TDecompressSource&) = delete;

  std::size_t Read(char* buffer, std::size_t size) override {
    const TDecodedBlock& block = Current();
    if (at_ == block.size) {  // the last block, handed out
      if (block.failure) std::rethrow_exception(block.failure);
      return 0;
    }
    const std::size_t n = std::min(size, block.size - at_);
    std::memcpy(buffer, block.bytes + at_, n);
    at_ += n;
    return n;
  }
  std::int64_t SizeHint() const override { return decoder_.Input().SizeHint(); }
  /// Decodes the stream again from its start, on the thread that reads, where the compressed
  /// input can be read by offset (a file).
  std::unique_ptr<TByteSource> ReadAgain() override;
  std::int64_t Consumed() const override { return handedInput_; }
  TAheadWork* AheadWork() override { return worker_.joinable() ? &aheadWork_ : nullptr; }
  /// The rest of the current block, but for the last one (whose end or failure Read tells).
  /// Without a decoding thread, only while a free block is left to decode the next one into:
  /// nothing else would give back a block lent.
  std::string_view Peek() override {
    const TDecodedBlock& block = Current();
    if (block.last) return {};
    if (!worker_.joinable()) {
      const std::lock_guard lock(mutex_);
      if (free_.empty()) return {};
    }
    return {block.bytes + at_, block.size - at_};
  }
  void* Lend() override {
    TDecodedBlock* lent = current_;
    current_ = nullptr;
    return lent;
  }
  void GiveBack(void* lent) override { Recycle(static_cast<TDecodedBlock*>(lent)); }

 private:
  using TDecodedBlock = TBlockDecoder::TDecodedBlock;

  /// The block being handed out: one with text left, or the last one; blocks handed out whole
  /// go back to be filled again.
  const TDecodedBlock& Current() {
    for (;;) {
      if (!current_) {
        current_ = NextBlock();
        at_ = 0;
        handedInput_ = current_->consumed;
      }
      if (at_ < current_->size || current_->last) return *current_;
      Recycle(current_);
      current_ = nullptr;
    }
  }

  /// The next block of text, waiting for the decoding thread, or decoded here without one.
  TDecodedBlock* NextBlock() {
    std::unique_lock lock(mutex_);
    // Blocks lent are given back on any thread, so free_ is taken with the lock here too; one
    // is free, since Peek lends none without.
    if (!worker_.joinable()) {
      TDecodedBlock* block = free_.front();
      free_.pop_front();
      lock.unlock();
      Fill(*block);
      return block;
    }
    // The decoding thread reads here in its work while ahead (AheadWork): it cannot wait for
    // itself, so with nothing decoded it decodes the next block, once one is free (given back
    // by Read, or by a reader it was lent to).
    if (std::this_thread::get_id() == worker_.get_id()) {
      changed_.wait(lock, [&] { return !ready_.empty() || !free_.empty(); });
      if (ready_.empty()) {
        TDecodedBlock* block = free_.front();
        free_.pop_front();
        lock.unlock();
        Fill(*block);
        return block;
      }
    }
    changed_.wait(lock, [&] { return !ready_.empty(); });
    TDecodedBlock* block = ready_.front();
    ready_.pop_front();
    return block;
  }

  /// Decodes the next block: on the decoding thread, or on the reading thread without one.
  void Fill(TDecodedBlock& block) {
    decoder_.Fill(block, blockSize_);
    decodedAll_ = block.last;
  }

  void Recycle(TDecodedBlock* block) {
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(block);
    }
    changed_.notify_all();
  }

  /// The decoding thread: fills free blocks in order until the text ends or the reader goes.
  /// With every block filled and none given back, it does the reader's work meanwhile, on the
  /// CPU kept for it, which the pool's threads leave alone; and once the text is decoded, while
  /// there is any.
  void Decode() {
    cpu_->Bind();
    while (!decodedAll_) {
      TDecodedBlock* block = nullptr;
      {
        std::unique_lock lock(mutex_);
        while (!stop_ && free_.empty()) {
          lock.unlock();
          const bool worked = aheadWork_.Run(false);
          lock.lock();
          if (!worked) changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
        }
        if (stop_) return;
        if (decodedAll_) break;  // the work read the text to its end (NextBlock)
        block = free_.front();
        free_.pop_front();
      }
      Fill(*block);
      {
        const std::lock_guard lock(mutex_);
        ready_.push_back(block);
      }
      changed_.notify_all();
    }
    // The text is decoded: the blocks still ahead of the reader are its work, here too, and it
    // may wait for its turn now.
    while (aheadWork_.Run(true)) {
    }
  }

  /// The memory of the blocks: slices of large pages where they fill one at least, since the
  /// decoding thread writes each page first and a fault for each small page of a few MiB costs
  /// it milliseconds; else from the heap.
  class TRing {
   public:
    TRing() = default;
    TRing(const TRing&) = delete;
    TRing& operator=(const TRing&) = delete;
    ~TRing() {
      for (void* page : pages_) UnmapLargePage(page);
    }
    void Allocate(std::size_t count, std::size_t blockSize) {
      blockSize_ = blockSize;
      if (count * blockSize >= kLargePage && kLargePage % blockSize == 0) {
        perPage_ = kLargePage / blockSize;
        MapLargePages((count + perPage_ - 1) / perPage_, pages_);
      } else {
        heap_.reset(new char[count * blockSize]);
      }
    }
    char* Block(std::size_t i) const {
      if (heap_) return heap_.get() + i * blockSize_;
      return static_cast<char*>(pages_[i / perPage_]) + i % perPage_ * blockSize_;
    }

   private:
    std::size_t blockSize_ = 0;
    std::size_t perPage_ = 0;   // blocks in a large page
    std::vector<void*> pages_;  // from MapLargePages
    std::unique_ptr<char[]> heap_;
  };

  TBlockDecoder decoder_;    // used by the decoding thread alone once it runs
  bool decodedAll_ = false;  // with decoder_: the last block is filled
  std::size_t blockSize_;
  TRing ring_;                         // outlives the decoding thread, which the destructor ends
  std::vector<TDecodedBlock> blocks_;  // every block, each in free_, in ready_, current_ or lent
  std::mutex mutex_;
  std::condition_variable changed_;   // a block moved, or stop_ was set
  std::deque<TDecodedBlock*> free_;   // with mutex_: blocks to fill
  std::deque<TDecodedBlock*> ready_;  // with mutex_: filled blocks, in the text's order
  bool stop_ = false;                 // with mutex_: the reader has gone
  std::optional<TKeptCpu> cpu_;       // while the decoding thread may run
  TAheadWork aheadWork_;              // the reader's, for the decoding thread
  std::thread worker_;
  // The reader's side.
  TDecodedBlock* current_ = nullptr;  // the block being handed out
  std::size_t at_ = 0;                // current_->bytes[at_, size) are still to hand out
  std::int64_t handedInput_ = 0;
};

std::unique_ptr<TByteSource> TDecompressSource::ReadAgain() {
  TByteSource& input = decoder_.Input();  // read by offset only, so safe beside the decoder
  if (!input.CanReadAt()) return nullptr;
  return OpenDecompressed(std::make_unique<TOffsetCursor>(input), {.ownThread = false});
}

/// The bytes already read to recognise the input, then the rest of it.
class TPrefixedSource final : public TByteSource {
 public:
  TPrefixedSource(std::string head, std::unique_ptr<TByteSource> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (at_ == head_.size()) return rest_->Read(buffer, size);
    const std::size_t n = std::min(size, head_.size() - at_);
    std::memcpy(buffer, head_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::int64_t SizeHint() const override { return rest_->SizeHint(); }

 private:
  std::string head_;
  std::size_t at_ = 0;
  std::unique_ptr<TByteSource> rest_;
};

/// Up to `size` first bytes of the input: by offset where it can (leaving it unread), else
/// read (and then `read` is set).
std::string Head(TByteSource& input, std::size_t size, bool& read) {
  std::string head(size, '\0');
  std::size_t got = 0;
  read = !input.CanReadAt();
  for (std::size_t n = 1; got < size && n > 0; got += n)
    n = read ? input.Read(head.data() + got, size - got)
             : input.ReadAt(static_cast<std::int64_t>(got), head.data() + got, size - got);
  head.resize(got);
  return head;
}

}  // namespace

TCompression CompressionOf(std::string_view head) {
  if (head.starts_with("\x1f\x8b")) return TCompression::kGzip;
  if (head.size() < kCompressionMagic) return TCompression::kNone;
  if (head.starts_with("\x28\xb5\x2f\xfd")) return TCompression::kZstd;
  // A skippable frame's magic number: its low four bits are free.
  const auto first = static_cast<unsigned char>(head[0]);
  if ((first & 0xf0) == 0x50 && head.substr(1, 3) == "\x2a\x4d\x18") return TCompression::kZstd;
  return TCompression::kNone;
}

std::unique_ptr<TByteSource> OpenDecompressed(std::unique_ptr<TByteSource> input,
                                              const TDecompressTuning& tuning) {
  bool read = false;
  std::string head = Head(*input, kCompressionMagic, read);
  std::unique_ptr<TDecoder> decoder;
  switch (CompressionOf(head)) {
    case TCompression::kGzip:
      decoder = NewGzipDecoder();
      break;
    case TCompression::kZstd:
      decoder = NewZstdDecoder();
      break;
    case TCompression::kNone:
      break;
  }
  if (!decoder) {
    if (!read) return input;
    return std::make_unique<TPrefixedSource>(std::move(head), std::move(input));
  }
  if (!read) head.clear();
  return std::make_unique<TDecompressSource>(
      TBlockDecoder(std::move(input), std::move(decoder), std::move(head),
                    tuning.inputSize ? tuning.inputSize : kDefaultInputSize),
      tuning);
}

}  // namespace vemblow
