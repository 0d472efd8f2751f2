/*
 * Compresses bytes into one Brotli stream with a single encoder call, using a buffer of the
 * worst-case size that is then shortened.
 */
#include "brotli_compress.hpp"

#include <brotli/encode.h>

namespace larkmoor::assetgen {

Result<std::vector<std::uint8_t>> brotli_compress(std::string_view bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) {
    return fail(ErrorCode::kInvalidArgument, "brotli: input too large");
  }
  std::vector<std::uint8_t> output(size);
  // `size` goes in as the buffer's capacity and comes back as the stream's length, which resize()
  // needs.
  const BROTLI_BOOL done =
      BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, output.data());
  if (done != BROTLI_TRUE) {
    return fail(ErrorCode::kInternal, "brotli: compression failed");
  }
  output.resize(size);
  return output;
}

}  // namespace larkmoor::assetgen
