// PNG and JPEG files into RGBA pixels through gdk-pixbuf, with only those two loaders ever reached (the
// file's signature picks one; SVG, TIFF, ICO and the rest stay out of the way of a page's bytes) and the
// image's size checked when the loader first knows it, before any pixel buffer is made.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

// Any thread: each call has a loader of its own.
[[nodiscard]] Result<RgbaImage> decode_png_or_jpeg(std::span<const std::uint8_t> encoded);

}  // namespace larkmoor::platform::gtk
