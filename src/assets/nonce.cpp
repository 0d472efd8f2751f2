/*
 * Draws random numbers as decimal text and puts them in place of a token within a page. The result
 * is assembled in a separate string and moved over the original only after every draw has
 * succeeded; the first failure is passed on as it came.
 */
#include "assets/nonce.hpp"

#include <array>
#include <cstdint>

namespace larkmoor {

Result<std::string> make_nonce(const EntropySource& entropy) {
  std::array<std::byte, 8> bytes{};
  if (auto filled = entropy(bytes); !filled) {
    return std::unexpected(std::move(filled.error()));
  }
  std::uint64_t number = 0;
  // Testing before the decrement lets the unsigned index stop at 0 without wrapping. Bytes 01 02
  // followed by zeros give 0x0201, or 513.
  for (std::size_t index = bytes.size(); index-- > 0;) {
    number = (number << 8) | std::to_integer<std::uint64_t>(bytes[index]);
  }
  return std::to_string(number);
}

Result<std::vector<std::string>> replace_with_nonces(std::string& text, std::string_view token,
                                                     const EntropySource& entropy) {
  std::vector<std::string> nonces;
  // An empty token would match without advancing the search, and the loop would never end.
  if (token.empty()) {
    return nonces;
  }
  std::string replaced;
  std::size_t copied = 0;
  // The search stays in the original text and resumes behind the last token, so inserted nonces
  // are not scanned.
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, copied)) {
    auto nonce = make_nonce(entropy);
    if (!nonce) {
      return std::unexpected(std::move(nonce.error()));
    }
    replaced.append(text, copied, at - copied);
    replaced += *nonce;
    nonces.push_back(std::move(*nonce));
    copied = at + token.size();
  }
  // Without a match the text stays as it is and need not be copied.
  if (nonces.empty()) {
    return nonces;
  }
  replaced.append(text, copied);
  text = std::move(replaced);
  return nonces;
}

}  // namespace larkmoor
