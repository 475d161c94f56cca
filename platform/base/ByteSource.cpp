#include "ByteSource.h"

#include <stdexcept>

namespace vemblow {

std::size_t TByteSource::ReadAt(std::int64_t, char*, std::size_t) {
  throw std::logic_error("this byte source has no positional reads");
}

}  // namespace vemblow
