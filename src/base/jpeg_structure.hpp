// A walk over a JPEG file's markers before any decoder sees it, refusing what makes decoders slow rather
// than what makes them wrong: arithmetic-coded frames (a few hundred hostile bytes keep libjpeg's arithmetic
// decoder busy for minutes) and more progressive scans than any encoder writes (each scan is another pass
// over every coefficient of the image).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.hpp"

namespace larkmoor {

// More scans than this refuse a file. Progressive encoders write about ten; a baseline file has one per
// component at most.
inline constexpr std::size_t kMaxJpegScans = 100;

// Walks the markers of `jpeg` (which starts with SOI) as a decoder finds them: segments skipped by their
// length, scan data up to the next marker, stray bytes between markers passed over. Stops without complaint
// at EOI or where the file ends; what is truncated or malformed is left to the decoder to refuse.
[[nodiscard]] Result<> check_jpeg_structure(std::span<const std::uint8_t> jpeg);

}  // namespace larkmoor
