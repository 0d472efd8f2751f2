/*
 * Creates the launch key from random bytes, passes it on by move and compares presented keys with
 * it.
 */
#include "bridge/invoke_key.hpp"

#include <string.h>

#include <array>
#include <cstddef>

#include "base/entropy.hpp"
#include "base/z85.hpp"

namespace larkmoor {

Result<InvokeKey> InvokeKey::generate() {
  std::array<std::byte, 16> bytes{};
  if (auto filled = fill_random(bytes); !filled) {
    return std::unexpected(filled.error());
  }
  auto text = z85_encode(bytes);
  // A compiler may drop a plain memset on a buffer that is not read again; explicit_bzero stays.
  explicit_bzero(bytes.data(), bytes.size());
  return InvokeKey(std::move(*text));
}

InvokeKey::InvokeKey(InvokeKey&& other) noexcept : text_(std::move(other.text_)) {
  other.wipe();
}

InvokeKey& InvokeKey::operator=(InvokeKey&& other) noexcept {
  // Without this check, self-assignment would wipe the key.
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}

InvokeKey::~InvokeKey() {
  wipe();
}

void InvokeKey::wipe() {
  explicit_bzero(text_.data(), text_.size());
  text_.clear();
}

bool InvokeKey::matches(std::string_view presented) const {
  if (presented.size() != text_.size()) {
    return false;
  }
  unsigned char difference = 0;
  // There is no early exit, so the time taken does not show where the first mismatch stands.
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference |= static_cast<unsigned char>(text_[i] ^ presented[i]);
  }
  return difference == 0;
}

}  // namespace larkmoor
