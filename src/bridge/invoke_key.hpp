// The per-launch secret that every command request from a page must carry. Made once when the
// application is assembled, shared only with the page script that posts requests, and never printed,
// logged or exposed: the type has no stream operator and zeroes its memory when it dies.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace larkmoor {

class InvokeKey {
 public:
  static constexpr std::size_t kLength = 20;

  // 16 bytes from the system's entropy source, Z85-encoded into 20 characters.
  [[nodiscard]] static Result<InvokeKey> generate();

  InvokeKey(InvokeKey&& other) noexcept;
  InvokeKey& operator=(InvokeKey&& other) noexcept;
  InvokeKey(const InvokeKey&) = delete;
  InvokeKey& operator=(const InvokeKey&) = delete;
  ~InvokeKey();

  // Constant-time comparison with a key a request presented.
  [[nodiscard]] bool matches(std::string_view presented) const;
  // Whether the key's characters stand anywhere in `text`: a sender that can write them knows the key. A
  // quick look before a text is parsed; whether the key is the request's own is decided by `matches`.
  [[nodiscard]] bool appears_in(std::string_view text) const {
    return text.find(text_) != std::string_view::npos;
  }
  // The characters, for rendering into the page script only.
  [[nodiscard]] std::string_view reveal() const { return text_; }

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  void wipe();
  std::string text_;
};

}  // namespace larkmoor
