#include "hash_source.hpp"

#include <sodium.h>

#include <array>

namespace larkmoor::assetgen {

std::string sha256_hash_source(std::string_view bytes) {
  // libsodium asks for sodium_init before any call. It fails only when no entropy source is available,
  // which hashing does not need, so its result does not matter here.
  static const int initialised = sodium_init();
  static_cast<void>(initialised);
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
      base64{};
  sodium_bin2base64(base64.data(), base64.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64.data()) + "'";
}

}  // namespace larkmoor::assetgen
