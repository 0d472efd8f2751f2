// libFuzzer target for image decoding: the input is handed to the PNG/JPEG decoder as a page's bytes would be.
// Besides the sanitizers' findings, a broken invariant aborts: a decoded image is within the size limits and
// holds exactly width x height x 4 bytes; anything that does not start like a PNG or JPEG file is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gtk/image_decoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using larkmoor::platform::kMaxImagePixels;
  using larkmoor::platform::kMaxImageSide;
  const std::span<const std::uint8_t> encoded(data, size);
  const auto image = larkmoor::platform::gtk::decode_png_or_jpeg(encoded);
  const bool png = size >= 8 && data[0] == 0x89 && data[1] == 'P';
  const bool jpeg = size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
  if (image && !png && !jpeg) {
    std::abort();
  }
  if (image) {
    const std::int64_t width = image->width;
    const std::int64_t height = image->height;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        width * height > kMaxImagePixels ||
        image->pixels.size() != static_cast<std::size_t>(width * height * 4)) {
      std::abort();
    }
  }
  return 0;
}
