#include "Text.h"

#include <mutex>
#include <utility>
#include <vector>

#include "LargePages.h"

namespace vemblow {

namespace {

/// The bytes of one text, allocated to size.
class TOwnedBytes final : public TTextStore {
 public:
  explicit TOwnedBytes(std::string_view bytes) : bytes_(new char[bytes.size()]) {
    std::memcpy(bytes_.get(), bytes.data(), bytes.size());
  }
  const char* Data() const noexcept { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
};

}  // namespace

TText TText::Copy(std::string_view bytes) {
  if (bytes.empty()) return TText();
  auto* owned = new TOwnedBytes(bytes);
  TStoreRef ref(owned);
  return TText({owned->Data(), bytes.size()}, std::move(ref));
}

namespace {

/// A large page that arenas cut chunks from; it lives while any of them holds a chunk of it.
class TSharedPage final : public TTextStore {
 public:
  TSharedPage() {
    std::vector<void*> page;
    MapLargePages(1, page);
    bytes_ = static_cast<char*>(page.front());
  }
  ~TSharedPage() override { UnmapLargePage(bytes_); }
  char* Bytes() const noexcept { return bytes_; }

 private:
  char* bytes_ = nullptr;
};

/// The next chunk for an arena, and the page it is cut from. Arenas on several threads cut
/// chunks of the same page, so no more than one page is partly used at a time.
std::pair<char*, TStoreRef> TakeChunk() {
  static std::mutex mutex;
  static TStoreRef page;  // the page being cut
  static std::size_t cut = kLargePage;
  static_assert(kLargePage % TTextArena::kChunkSize == 0);
  const std::lock_guard lock(mutex);
  if (cut == kLargePage) {
    page = TStoreRef(new TSharedPage());
    cut = 0;
  }
  char* chunk = static_cast<const TSharedPage*>(page.Get())->Bytes() + cut;
  cut += TTextArena::kChunkSize;
  return {chunk, page};
}

}  // namespace

std::string_view TTextArena::Put(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() > left_) {
    if (bytes.size() >= kChunkSize / 4) {
      // A large text gets an allocation of its own, so the current chunk's free tail stays
      // usable.
      auto own = std::make_unique_for_overwrite<char[]>(bytes.size());
      std::memcpy(own.get(), bytes.data(), bytes.size());
      const char* at = own.get();
      ownTexts_.push_back(std::move(own));
      used_ += bytes.size();
      return {at, bytes.size()};
    }
    auto [chunk, page] = TakeChunk();
    if (pages_.empty() || pages_.back().Get() != page.Get()) pages_.push_back(std::move(page));
    free_ = chunk;
    left_ = kChunkSize;
  }
  std::memcpy(free_, bytes.data(), bytes.size());
  std::string_view kept(free_, bytes.size());
  free_ += bytes.size();
  left_ -= bytes.size();
  used_ += bytes.size();
  return kept;
}

}  // namespace vemblow
