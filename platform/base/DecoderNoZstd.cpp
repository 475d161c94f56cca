// zstd on a build without libzstd: such a log is refused rather than read as its bytes.

#include "Decoder.h"
#include "InOutError.h"

namespace vemblow {

std::unique_ptr<TDecoder> NewZstdDecoder() {
  throw EInOutError(ioUnsupportedCompression);
}

}  // namespace vemblow
