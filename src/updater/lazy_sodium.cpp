// The libsodium functions the updater calls, bound on first use (shared_library.hpp). Without the library
// sodium_init fails, and no signature or digest is ever taken as good.
#include <sodium.h>

#include "updater/shared_library.hpp"

namespace {

using larkmoor::updater::sodium_library;

template <typename Function>
Function* real(const char* name) {
  return sodium_library().function<Function>(name);
}

}  // namespace

extern "C" {

int sodium_init() {
  static auto* const function = real<decltype(sodium_init)>("sodium_init");
  return function != nullptr ? function() : -1;
}

int crypto_sign_verify_detached(const unsigned char* signature, const unsigned char* message,
                                unsigned long long length, const unsigned char* key) {
  static auto* const function = real<decltype(crypto_sign_verify_detached)>("crypto_sign_verify_detached");
  return function != nullptr ? function(signature, message, length, key) : -1;
}

int crypto_generichash(unsigned char* digest, size_t digest_length, const unsigned char* data,
                       unsigned long long length, const unsigned char* key, size_t key_length) {
  static auto* const function = real<decltype(crypto_generichash)>("crypto_generichash");
  return function != nullptr ? function(digest, digest_length, data, length, key, key_length) : -1;
}

}  // extern "C"
