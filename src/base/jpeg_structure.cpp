#include "base/jpeg_structure.hpp"

#include <string>

namespace larkmoor {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xff;
constexpr std::uint8_t kEndOfImage = 0xd9;
constexpr std::uint8_t kStartOfScan = 0xda;

// SOF9 to SOF15; 0xcc between them is DAC, a table, not a frame.
bool arithmetic_frame(std::uint8_t marker) {
  return marker >= 0xc9 && marker <= 0xcf && marker != 0xcc;
}

// Markers that stand alone, without a length: TEM, RST0 to RST7, SOI and EOI.
bool standalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9);
}

// The position of the next marker's code at or after `at` (past its 0xff and any fill bytes), as a decoder
// looking for one finds it: 0xff 0x00 is a stuffed data byte and RST markers belong to the scan data. The
// size of `bytes` when there is none.
std::size_t next_marker(std::span<const std::uint8_t> bytes, std::size_t at) {
  while (at < bytes.size()) {
    if (bytes[at++] != kMarkerPrefix) {
      continue;
    }
    while (at < bytes.size() && bytes[at] == kMarkerPrefix) {
      ++at;
    }
    if (at < bytes.size() && bytes[at] != 0x00 && !(bytes[at] >= 0xd0 && bytes[at] <= 0xd7)) {
      return at;
    }
  }
  return bytes.size();
}

}  // namespace

Result<> check_jpeg_structure(std::span<const std::uint8_t> jpeg) {
  std::size_t scans = 0;
  // Past SOI (0xff 0xd8).
  std::size_t at = next_marker(jpeg, 2);
  while (at < jpeg.size()) {
    const std::uint8_t marker = jpeg[at++];
    if (marker == kEndOfImage) {
      break;
    }
    if (arithmetic_frame(marker)) {
      return fail(ErrorCode::kInvalidArgument, "arithmetic-coded JPEG images are not supported");
    }
    if (marker == kStartOfScan && ++scans > kMaxJpegScans) {
      return fail(ErrorCode::kInvalidArgument,
                  "the JPEG image has more than " + std::to_string(kMaxJpegScans) + " scans");
    }
    if (!standalone(marker)) {
      if (jpeg.size() - at < 2) {
        break;
      }
      // The length counts its own two bytes.
      at += (std::size_t{jpeg[at]} << 8) | jpeg[at + 1];
    }
    at = next_marker(jpeg, at);
  }
  return {};
}

}  // namespace larkmoor
