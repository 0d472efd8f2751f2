#include "base/jpeg_structure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace larkmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A marker segment: 0xff, the code, the length (counting itself) and the payload.
Bytes segment(std::uint8_t code, const Bytes& payload = {0, 0, 0}) {
  const std::size_t length = payload.size() + 2;
  Bytes out{0xff, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xff)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes jpeg(std::initializer_list<Bytes> parts) {
  Bytes out{0xff, 0xd8};
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

const Bytes kEnd{0xff, 0xd9};
// Scan data with a stuffed 0xff and a restart marker, as a decoder meets them between markers.
const Bytes kScanData{0x12, 0xff, 0x00, 0x34, 0xff, 0xd3, 0x56};

Bytes scans(std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) {
    for (const Bytes& part : {segment(0xda), kScanData}) {
      out.insert(out.end(), part.begin(), part.end());
    }
  }
  return out;
}

struct Case {
  std::string name;
  Bytes file;
  std::string refusal;  // empty: accepted
};

TEST(JpegStructure, RefusesArithmeticFramesAndEndlessScansWhereADecoderWouldFindThem) {
  const std::string arithmetic = "arithmetic-coded JPEG images are not supported";
  const std::string too_many = "the JPEG image has more than 100 scans";
  const std::vector<Case> cases = {
      {"baseline", jpeg({segment(0xe0), segment(0xdb), segment(0xc0), segment(0xc4), scans(1), kEnd}), ""},
      {"progressive at the limit", jpeg({segment(0xc2), scans(kMaxJpegScans), kEnd}), ""},
      {"progressive past the limit", jpeg({segment(0xc2), scans(kMaxJpegScans + 1), kEnd}), too_many},
      {"sof9", jpeg({segment(0xc9), scans(1), kEnd}), arithmetic},
      {"sof10", jpeg({segment(0xca), scans(1), kEnd}), arithmetic},
      {"sof11", jpeg({segment(0xcb), scans(1), kEnd}), arithmetic},
      {"sof13", jpeg({segment(0xcd), scans(1), kEnd}), arithmetic},
      {"sof14", jpeg({segment(0xce), scans(1), kEnd}), arithmetic},
      {"sof15", jpeg({segment(0xcf), scans(1), kEnd}), arithmetic},
      {"arithmetic conditioning table alone", jpeg({segment(0xcc), segment(0xc0), scans(1), kEnd}), ""},
      // Inside a segment's payload the bytes of a marker are data: an Exif or ICC block may hold anything.
      {"sof9 bytes inside an application segment",
       jpeg({segment(0xe1, {0xff, 0xc9, 0, 9}), segment(0xc0), kEnd}), ""},
      // A decoder passes over stray bytes to the next marker, and so does the walk.
      {"sof9 after stray bytes", jpeg({segment(0xc0), Bytes{1, 2, 3}, segment(0xc9), kEnd}), arithmetic},
      {"sof9 after fill bytes", jpeg({Bytes{0xff, 0xff, 0xff}, segment(0xc9), kEnd}), arithmetic},
      // Scan data ends at the first real marker, wherever it is.
      {"sof9 after scan data", jpeg({segment(0xc0), scans(1), segment(0xc9), kEnd}), arithmetic},
      {"nothing read past the end of the image", jpeg({segment(0xc0), scans(1), kEnd, segment(0xc9)}), ""},
      {"truncated length", jpeg({segment(0xc0), Bytes{0xff, 0xc4, 0x00}}), ""},
      {"length past the end", jpeg({Bytes{0xff, 0xe0, 0xff, 0xff, 1, 2}}), ""},
      {"zero length", jpeg({Bytes{0xff, 0xe0, 0x00, 0x00}, segment(0xc9)}), arithmetic},
      {"soi alone", jpeg({}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = check_jpeg_structure(c.file);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error().message;
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().message, c.refusal);
      EXPECT_EQ(checked.error().code, ErrorCode::kInvalidArgument);
    }
  }
}

}  // namespace
}  // namespace larkmoor
