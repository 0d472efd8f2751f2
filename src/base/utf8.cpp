#include "base/utf8.hpp"

#include <cstdint>

namespace larkmoor {
namespace {

struct LeadByte {
  std::size_t continuation_bytes = 0;
  std::uint8_t lower = 0x80;  // bounds of the first continuation byte
  std::uint8_t upper = 0xBF;
};

// https://encoding.spec.whatwg.org/#utf-8-decoder: which lead bytes start a sequence, and how the first
// continuation byte is bounded to rule out overlong forms, surrogates and values above U+10FFFF.
bool read_lead_byte(std::uint8_t byte, LeadByte& lead) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    lead = {1};
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    lead = {2, static_cast<std::uint8_t>(byte == 0xE0 ? 0xA0 : 0x80),
            static_cast<std::uint8_t>(byte == 0xED ? 0x9F : 0xBF)};
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    lead = {3, static_cast<std::uint8_t>(byte == 0xF0 ? 0x90 : 0x80),
            static_cast<std::uint8_t>(byte == 0xF4 ? 0x8F : 0xBF)};
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t index = 0;
  while (index < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[index]);
    if (byte < 0x80) {
      ++index;
      continue;
    }
    LeadByte lead;
    if (!read_lead_byte(byte, lead) || bytes.size() - index <= lead.continuation_bytes) {
      return false;
    }
    for (std::size_t offset = 1; offset <= lead.continuation_bytes; ++offset) {
      const auto next = static_cast<std::uint8_t>(bytes[index + offset]);
      const std::uint8_t lower = offset == 1 ? lead.lower : 0x80;
      const std::uint8_t upper = offset == 1 ? lead.upper : 0xBF;
      if (next < lower || next > upper) {
        return false;
      }
    }
    index += lead.continuation_bytes + 1;
  }
  return true;
}

}  // namespace larkmoor
