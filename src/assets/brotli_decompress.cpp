/*
 * Runs the whole stream through one decoder call into a buffer one byte larger than the expected
 * length, then requires a finished stream, no input left over and exactly the expected count of
 * bytes. Any other outcome becomes a data-loss error, except a decoder that cannot be created,
 * which is an internal one.
 */
#include "assets/brotli_decompress.hpp"

#include <brotli/decode.h>

#include <memory>
#include <string_view>

namespace larkmoor {
namespace {

// Lets unique_ptr release the decoder through the library's own call on every return path.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

std::unexpected<Error> data_loss(std::string_view why) {
  return fail(ErrorCode::kDataLoss, "brotli: " + std::string(why));
}

}  // namespace

Result<std::string> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) {
    return fail(ErrorCode::kInternal, "brotli: cannot create a decoder");
  }
  // One byte of spare room tells a stream that is longer than recorded from one that fits exactly.
  std::string output(size + 1, '\0');
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t available_out = output.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(output.data());
  // All input and all output room are offered at once, so a request for more of either is final
  // and not a cue to loop.
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      break;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return data_loss("truncated stream");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return data_loss("stream longer than its recorded size");
    case BROTLI_DECODER_RESULT_ERROR:
    default:
      return data_loss(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
  // Success only means that the stream has ended; the decoder leaves whatever follows it unread
  // and counted here.
  if (available_in != 0) {
    return data_loss("bytes after the end of the stream");
  }
  // With size 10 the buffer holds 11: a 7-byte result leaves 4 free and gives 7, an 11-byte one
  // gives 11, and both are refused.
  const std::size_t produced = output.size() - available_out;
  if (produced != size) {
    return data_loss("stream length differs from its recorded size");
  }
  output.resize(size);
  return output;
}

}  // namespace larkmoor
