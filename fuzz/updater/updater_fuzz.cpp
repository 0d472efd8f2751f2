// libFuzzer target for the updater's readers. The first byte picks the reader, the rest is its input:
//   0: a release manifest (JSON, at most 64 levels deep, as the check reads it)
//   1: base64, which must decode only canonical text: decoding and encoding again gives the input back
//   2: a minisign key and signature setting (split at the first newline) over a fixed archive
//   3: an RFC 3339 date-time, which must survive being written and read again unchanged
//   4: a semantic version, whose text must come back from the parsed version
// Besides the sanitizers' findings, a broken invariant aborts.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/rfc3339.hpp"
#include "base/semver.hpp"
#include "updater/minisign.hpp"
#include "updater/release_manifest.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void manifest(std::string_view text) {
  const auto parsed = nlohmann::json::parse(
      text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) { return depth <= 64; }, false);
  if (parsed.is_discarded()) {
    return;
  }
  const auto read = larkmoor::updater::read_release_manifest(parsed);
  if (read) {
    larkmoor::updater::PlatformKeys keys{std::nullopt, "linux", "x86_64", "app"};
    static_cast<void>(larkmoor::updater::choose_download(*read, keys));
  }
}

void base64(std::string_view text) {
  const auto decoded = larkmoor::decode_base64(text);
  if (!decoded) {
    return;
  }
  std::string encoded(sodium_base64_ENCODED_LEN(decoded->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(decoded->data()),
                    decoded->size(), sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.find('\0'));
  if (encoded != text) {
    fail("base64 accepted a text that is not the canonical encoding of its bytes", text);
  }
}

void minisign(std::string_view text) {
  const std::size_t newline = text.find('\n');
  const std::string_view key = text.substr(0, newline);
  const std::string_view signature = newline == std::string_view::npos ? "" : text.substr(newline + 1);
  if (larkmoor::updater::verify_minisign("archive", key, signature)) {
    fail("a signature nobody made verified", text);
  }
}

void date(std::string_view text) {
  const auto time = larkmoor::parse_rfc3339(text);
  if (!time) {
    return;
  }
  const std::string written = larkmoor::format_rfc3339(*time);
  const auto again = larkmoor::parse_rfc3339(written);
  if (!again || *again != *time) {
    fail("a date changed when written and read again", text);
  }
}

void version(std::string_view text) {
  const auto parsed = larkmoor::parse_semver(text);
  if (parsed && parsed->to_string() != text) {
    fail("a version reads as another text", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      manifest(input);
      break;
    case 1:
      base64(input);
      break;
    case 2:
      minisign(input);
      break;
    case 3:
      date(input);
      break;
    default:
      version(input);
      break;
  }
  return 0;
}
