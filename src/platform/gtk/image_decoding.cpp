/*
 * Turns the bytes of a PNG or JPEG file into tightly packed RGBA rows. The signature at the front
 * picks the gdk-pixbuf loader by name, a JPEG first passes a structure check, and the bytes then
 * go to the loader in chunks. Meanwhile the loader's size signal can set a flag on the decoding
 * function's stack, which stops the feeding and turns the result into an error. The pixbuf is read
 * and copied out only after the loader has been closed.
 */
#include "platform/gtk/image_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/jpeg_structure.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xff, 0xd8, 0xff};
// 65536 bytes. The size flag is looked at only between chunks, so this also bounds how much is
// handed over in one go.
constexpr std::size_t kWriteChunk = std::size_t{64} << 10;

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& signature) {
  // The length test must come first, as std::equal would read past the end of an input shorter
  // than the signature. Empty input matches neither format.
  return bytes.size() >= N && std::equal(signature.begin(), signature.end(), bytes.begin());
}

const char* loader_type(std::span<const std::uint8_t> encoded) {
  if (starts_with(encoded, kPngSignature)) {
    return "png";
  }
  return starts_with(encoded, kJpegSignature) ? "jpeg" : nullptr;
}

bool within_limits(int width, int height) {
  // The product is taken in 64 bits because large sides overflow an int: 50000 * 50000 is
  // 2,500,000,000, above 2,147,483,647.
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         std::int64_t{width} * height <= kMaxImagePixels;
}

// Told the image's size before the loader makes its pixel buffer: an image past the limits is shrunk to a
// single pixel, so that nothing large is ever made, and refused once the loader is closed.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer too_large) {
  if (!within_limits(width, height)) {
    *static_cast<bool*>(too_large) = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

RgbaImage rgba_of(GdkPixbuf* decoded) {
  // Gives a new pixbuf with four channels even when the source has three; FALSE means that no
  // colour is made transparent.
  GObjectPtr<GdkPixbuf> with_alpha(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  RgbaImage image;
  image.width = gdk_pixbuf_get_width(with_alpha.get());
  image.height = gdk_pixbuf_get_height(with_alpha.get());
  const auto row_bytes = static_cast<std::size_t>(image.width) * 4;
  // Rows in a pixbuf may be padded, so they are copied one by one. With a width of 3 and a stride
  // of 16, row 2 is read from byte 32 and written at byte 24.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(with_alpha.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
  image.pixels.resize(row_bytes * static_cast<std::size_t>(image.height));
  for (std::size_t row = 0; row < static_cast<std::size_t>(image.height); ++row) {
    std::memcpy(image.pixels.data() + row * row_bytes, pixels + row * stride, row_bytes);
  }
  return image;
}

}  // namespace

Result<RgbaImage> decode_png_or_jpeg(std::span<const std::uint8_t> encoded) {
  const char* type = loader_type(encoded);
  if (type == nullptr) {
    return fail(ErrorCode::kInvalidArgument, "not a PNG or JPEG image");
  }
  if (type == std::string_view("jpeg")) {
    if (auto checked = check_jpeg_structure(encoded); !checked) {
      return std::unexpected(checked.error());
    }
  }
  GError* raw_error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, &raw_error));
  if (!loader) {
    GErrorPtr error(raw_error);
    return fail(ErrorCode::kUnavailable, std::string("no ") + type + " decoder: " + error->message);
  }
  bool too_large = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &too_large);
  // In pieces, so that the rest of an image already refused is never fed to the decoder.
  bool written = true;
  for (std::size_t at = 0; written && !too_large && at < encoded.size(); at += kWriteChunk) {
    // The last piece is the remainder: 150000 bytes go as 65536, 65536 and 18928.
    const std::size_t length = std::min(kWriteChunk, encoded.size() - at);
    written = gdk_pixbuf_loader_write(loader.get(), encoded.data() + at, length, &raw_error) != FALSE;
  }
  // Closed in every case: a loader dropped unclosed complains, and closing reports a truncated file.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr) != FALSE;
  // Owned only now that both calls that may set it are done. After a failed write the close was
  // given no place for an error, since a GError already set must not be overwritten.
  GErrorPtr error(raw_error);
  // Tested before the decoding errors: stopping early can make the close fail too, and the size is
  // the real reason.
  if (too_large) {
    return fail(ErrorCode::kInvalidArgument, "the image is larger than " + std::to_string(kMaxImageSide) +
                                                 " pixels a side or " + std::to_string(kMaxImagePixels) +
                                                 " pixels in all");
  }
  // Borrowed from the loader, so it is not released here and must be copied before the loader
  // goes.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || decoded == nullptr) {
    return fail(ErrorCode::kInvalidArgument, std::string("the ") + type + " image cannot be decoded" +
                                                 (error ? std::string(": ") + error->message : ""));
  }
  return rgba_of(decoded);
}

}  // namespace larkmoor::platform::gtk
