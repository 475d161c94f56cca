#pragma once
// Byte texts: immutable, cheap to copy, sharing their bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemblow {

/// Something that keeps bytes alive for the texts that point into it. Intrusively counted so
/// that a text is three words and copying one is a pointer copy plus one increment.
class TTextStore {
 public:
  TTextStore() = default;
  TTextStore(const TTextStore&) = delete;
  TTextStore& operator=(const TTextStore&) = delete;
  virtual ~TTextStore() = default;

  void AddRef() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  mutable std::atomic<std::size_t> refs_{0};
};

/// A counted reference to a store.
class TStoreRef {
 public:
  TStoreRef() = default;
  explicit TStoreRef(const TTextStore* store) noexcept : store_(store) {
    if (store_) store_->AddRef();
  }
  TStoreRef(const TStoreRef& other) noexcept : TStoreRef(other.store_) {}
  TStoreRef(TStoreRef&& other) noexcept : store_(other.store_) { other.store_ = nullptr; }
  TStoreRef& operator=(TStoreRef other) noexcept {
    std::swap(store_, other.store_);
    return *this;
  }
  ~TStoreRef() {
    if (store_) store_->Release();
  }
  const TTextStore* Get() const noexcept { return store_; }
  explicit operator bool() const noexcept { return store_ != nullptr; }

 private:
  const TTextStore* store_ = nullptr;
};

/// An immutable byte text. Its bytes live in static storage or in a store it holds a reference
/// to; copies share the bytes. No code-page conversion or case folding happens anywhere.
class TText {
 public:
  TText() = default;
  /// Refers to bytes in static storage (literals, tables), without copying or owning them.
  static TText Static(std::string_view bytes) noexcept { return TText(bytes, TStoreRef()); }
  /// Copies the bytes into a store of their own.
  static TText Copy(std::string_view bytes);
  /// Refers to bytes that `store` keeps alive.
  TText(std::string_view bytes, TStoreRef store) noexcept
      : data_(bytes.data()), size_(bytes.size()), store_(std::move(store)) {}

  const char* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }
  std::string_view View() const noexcept { return {data_, size_}; }
  std::string ToString() const { return std::string(View()); }
  const TTextStore* Store() const noexcept { return store_.Get(); }

  friend bool operator==(const TText& a, const TText& b) noexcept { return a.View() == b.View(); }
  friend bool operator==(const TText& a, std::string_view b) noexcept { return a.View() == b; }

 private:
  const char* data_ = "";
  std::size_t size_ = 0;
  TStoreRef store_;
};

/// A store that hands out bytes from large chunks, so that millions of small texts cost a few
/// allocations. Not thread-safe while being filled; the texts it made may be shared freely.
class TTextArena final : public TTextStore {
 public:
  /// The chunks are slices of large pages (LargePages.h) that all arenas share: filling them
  /// costs few page faults, and arenas that hold little share a page instead of each leaving
  /// one of their own partly used.
  static constexpr std::size_t kChunkSize = std::size_t{256} << 10;

  /// Copies `bytes` into the arena; the view stays valid as long as the arena lives.
  std::string_view Put(std::string_view bytes);
  /// A copy of `bytes` and the grid cell that names it (PackedCell.h), its size written in front
  /// of it; the cell is 0 where none can (a text of more than kMaxCountedSize bytes, or a page
  /// without a number), and the text then goes into a wide cell.
  struct TCounted {
    std::string_view bytes;
    std::uint32_t ref = 0;
  };
  TCounted PutCounted(std::string_view bytes);
  /// The arena's bytes in use, for memory accounting.
  std::size_t BytesUsed() const noexcept { return used_; }

 private:
  /// Makes the current chunk one with `bytes` left.
  void Room(std::size_t bytes);

  std::vector<TStoreRef> pages_;                   // the large pages its chunks are cut from
  std::vector<std::unique_ptr<char[]>> ownTexts_;  // large texts, one allocation each
  char* free_ = nullptr;                           // in the current chunk; left_ bytes behind it
  std::size_t left_ = 0;
  std::size_t used_ = 0;
  const char* page_ = nullptr;  // the large page of the current chunk
  std::size_t pageNumber_ = 0;  // its number among the text pages, 0 for none
};

/// Creates an arena and a reference to it in one step.
inline TStoreRef NewArena(TTextArena*& arena) {
  arena = new TTextArena();
  return TStoreRef(arena);
}

}  // namespace vemblow
