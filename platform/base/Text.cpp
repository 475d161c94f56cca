#include "Text.h"

#include <mutex>
#include <utility>
#include <vector>

#include "LargePages.h"
#include "PackedCell.h"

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
    number_ = TTextPages::Register(bytes_);
  }
  ~TSharedPage() override {
    if (number_ != 0) TTextPages::Unregister(number_);
    UnmapLargePage(bytes_);
  }
  char* Bytes() const noexcept { return bytes_; }
  std::size_t Number() const noexcept { return number_; }

 private:
  char* bytes_ = nullptr;
  std::size_t number_ = 0;  // among the text pages
};

std::mutex pageNumbersMutex;
/// The numbers given back, to be given again; never destroyed, as pages may be unmapped by
/// the destructors of other statics.
std::vector<std::size_t>& FreePageNumbers() {
  static auto* numbers = new std::vector<std::size_t>();
  return *numbers;
}
std::size_t nextPageNumber = 1;  // the next number never given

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
#ifdef VEMBLOW_CHECK_TEXT_PAGES
  // A page for each chunk, so that it is given back with the arena that holds it.
  cut = kLargePage;
#endif
  return {chunk, page};
}

}  // namespace

std::size_t TTextPages::Register(const char* base) noexcept {
  const std::lock_guard lock(pageNumbersMutex);
  std::size_t number = 0;
  std::vector<std::size_t>& free = FreePageNumbers();
  if (!free.empty()) {
    number = free.back();
    free.pop_back();
  } else if (nextPageNumber < kTextPages) {
    number = nextPageNumber++;
  } else {
    return 0;
  }
  bases_[number].store(base, std::memory_order_relaxed);
  return number;
}

void TTextPages::Unregister(std::size_t number) noexcept {
  const std::lock_guard lock(pageNumbersMutex);
  bases_[number].store(nullptr, std::memory_order_relaxed);
#ifndef VEMBLOW_CHECK_TEXT_PAGES  // else the number stays taken: a cell naming it reads null
  try {
    FreePageNumbers().push_back(number);
  } catch (...) {
    // Out of memory: the number stays taken.
  }
#endif
}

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
    Room(bytes.size());
  }
  std::memcpy(free_, bytes.data(), bytes.size());
  std::string_view kept(free_, bytes.size());
  free_ += bytes.size();
  left_ -= bytes.size();
  used_ += bytes.size();
  return kept;
}

TTextArena::TCounted TTextArena::PutCounted(std::string_view bytes) {
  if (bytes.empty()) return {};
  const std::size_t head = bytes.size() < 0xFF ? 1 : 3;
  // Chunks start kCountedAlign-aligned in their page, which is aligned wider still.
  std::size_t pad = static_cast<std::size_t>(free_ - page_) % kCountedAlign;
  static_assert(kMaxCountedSize < kChunkSize / 4, "counted texts are cut from chunks");
  if (bytes.size() > kMaxCountedSize) return {Put(bytes), 0};
  if (pad + head + bytes.size() > left_) {
    Room(pad + head + bytes.size());
    pad = 0;  // a new chunk
  }
  if (pageNumber_ == 0) return {Put(bytes), 0};
  char* at = free_ + pad;
  const TCellRef ref = CountedCellRef(pageNumber_, static_cast<std::size_t>(at - page_));
  const auto size = static_cast<unsigned>(bytes.size());
  at[0] = static_cast<char>(head == 1 ? size : 0xFF);
  if (head == 3) {
    at[1] = static_cast<char>(size & 0xFF);
    at[2] = static_cast<char>(size >> 8);
  }
  std::memcpy(at + head, bytes.data(), bytes.size());
  const std::size_t taken = pad + head + bytes.size();
  free_ += taken;
  left_ -= taken;
  used_ += taken;
  return {{at + head, bytes.size()}, ref};
}

void TTextArena::Room(std::size_t bytes) {
  if (bytes <= left_) return;
  auto [chunk, page] = TakeChunk();
  const auto* shared = static_cast<const TSharedPage*>(page.Get());
  page_ = shared->Bytes();
  pageNumber_ = shared->Number();
  if (pages_.empty() || pages_.back().Get() != page.Get()) pages_.push_back(std::move(page));
  free_ = chunk;
  left_ = kChunkSize;
}

}  // namespace vemblow
