#include "Text.h"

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

std::string_view TTextArena::Put(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() > left_) {
    if (bytes.size() >= kChunkSize / 4) {
      // A large text gets a chunk of its own, so the current chunk's free tail stays usable.
      auto own = std::make_unique_for_overwrite<char[]>(bytes.size());
      std::memcpy(own.get(), bytes.data(), bytes.size());
      const char* at = own.get();
      chunks_.push_back(std::move(own));
      used_ += bytes.size();
      return {at, bytes.size()};
    }
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    free_ = chunks_.back().get();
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
