// Checking an update archive against a minisign signature, as the release manifest and the updater's
// settings carry them: both base64 texts of whole minisign files.
//
//   auto verified = verify_minisign(archive, settings.pubkey, manifest.signature);
//   // or one of: "Invalid encoding in minisign data", "This signature algorithm is not supported by this
//   // implementation", "The signature was created with a different key than the one provided",
//   // "The signature verification failed", or the base64 reader's message.
//
// The key file is two lines: an untrusted comment, then base64 of "Ed" + 8-byte key id + 32-byte Ed25519
// key. The signature file is four: an untrusted comment; base64 of algorithm + key id + 64-byte signature
// ("Ed": over the data, "ED": over its BLAKE2b-512 digest); "trusted comment: " and the comment; base64 of
// the 64-byte global signature over the signature bytes followed by the comment.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace larkmoor::updater {

[[nodiscard]] std::expected<void, std::string> verify_minisign(std::string_view data,
                                                               std::string_view public_key_setting,
                                                               std::string_view signature_setting);

}  // namespace larkmoor::updater
