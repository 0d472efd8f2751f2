// Content Security Policy nonces for pages of the app protocol: each one the decimal text of an unsigned
// 64-bit number drawn from an entropy source, fresh for every response.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace larkmoor {

// Fills its argument with random bytes. The shell uses the system's (fill_random); tests pass fixed bytes.
using EntropySource = std::function<Result<>(std::span<std::byte>)>;

// The decimal text of the unsigned 64-bit number whose little-endian bytes are the next 8 of `entropy`.
[[nodiscard]] Result<std::string> make_nonce(const EntropySource& entropy);

// Replaces every occurrence of `token` in `text`, from left to right, with a new nonce each, and returns
// the nonces in that order. Leaves `text` unchanged when the entropy source fails.
[[nodiscard]] Result<std::vector<std::string>> replace_with_nonces(std::string& text, std::string_view token,
                                                                   const EntropySource& entropy);

}  // namespace larkmoor
