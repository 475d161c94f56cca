#pragma once
// The decoders behind the decompressing source: one interface, an implementation per format
// and library, chosen when the program is built.

#include <cstddef>
#include <memory>

namespace vemblow {

/// Decodes one compressed stream, fed piece by piece.
class TDecoder {
 public:
  virtual ~TDecoder() = default;

  struct TStep {
    std::size_t consumed = 0;  // input bytes taken
    std::size_t produced = 0;  // output bytes written
    bool streamEnd = false;    // a member or frame ended and was fully handed out
    /// 0, or the EInOutError code that ends the text with this step: ioDamagedCompressedData
    /// for damaged data, ioUnsupportedCompression for data this build cannot decode. The
    /// `produced` bytes in front of it are text all the same.
    int failure = 0;
  };
  /// Decodes from in[0, inSize) into out[0, outSize) as far as either allows (outSize > 0;
  /// inSize 0 only flushes). After a step with streamEnd the next byte starts a new member or
  /// frame. At damage, every byte the library produced in front of it is handed out, by this
  /// step or by the next ones (which then take no input), and the last of them sets
  /// `failure`; the decoder is not called again after that. Throws std::bad_alloc when memory
  /// runs out.
  virtual TStep Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) = 0;
};

/// A gzip decoder: ISA-L's inflate, or zlib's where the build has no ISA-L.
std::unique_ptr<TDecoder> NewGzipDecoder();
/// A zstd decoder; throws EInOutError(ioUnsupportedCompression) on a build without zstd.
std::unique_ptr<TDecoder> NewZstdDecoder();

}  // namespace vemblow
