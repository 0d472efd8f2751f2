// The embedded web bundle as the shell carries it: a read-only map from asset key to Brotli-compressed
// bytes, with the script and style hash sources that the app protocol adds to each page's policy.
//
// An asset key is the asset's path within the bundle with a leading "/" ("/index.html",
// "/assets/app.js"); keys are exact, case-sensitive texts. Nothing is cached: every lookup decompresses
// the body anew, and a body that fails to decompress is reported as absent, never as partial bytes.
//
//   const AssetStore& store = *embedded_asset_store();
//   if (auto page = store.get("/index.html")) { serve(*page); }
//   for (const HashSource& hash : store.page_hashes("/index.html")) { ... }
//
// The store views the bytes and texts it is built from and never copies or frees them: they must outlive
// it (the embedded store's live in the executable's read-only data). Thread-safe: every member is const.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkmoor {

// The policy directive a hash source applies to.
enum class HashSourceTarget { kScriptSrc, kStyleSrc };

// A Content Security Policy hash source: "'sha256-" + base64 of a SHA-256 digest + "'".
struct HashSource {
  HashSourceTarget target = HashSourceTarget::kScriptSrc;
  std::string_view text;
};

struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> body;  // one complete Brotli stream (RFC 7932)
  std::size_t size = 0;                // the body's length once decompressed
};

// The hash sources of the inline elements of one HTML page.
struct PageHashes {
  std::string_view key;
  std::span<const HashSource> hashes;
};

struct AssetStoreContents {
  std::span<const StoredAsset> assets;        // unique keys, any order
  std::span<const HashSource> global_hashes;  // one per script asset, in the order the policy lists them
  std::span<const PageHashes> pages;          // unique keys, any order
};

class AssetStore {
 public:
  explicit AssetStore(AssetStoreContents contents);

  // The asset's decompressed bytes; nothing when the key is unknown or its body does not decompress to
  // exactly its recorded size.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;

  // Hash sources that apply to every page.
  [[nodiscard]] std::span<const HashSource> global_hashes() const { return global_hashes_; }

  // The page's own hash sources; empty for a key that is not an HTML page with an entry.
  [[nodiscard]] std::span<const HashSource> page_hashes(std::string_view key) const;

  // Whether the page hash map has an entry for `key` (possibly with an empty list).
  [[nodiscard]] bool has_page_entry(std::string_view key) const;

  // Every asset key, in ascending byte order.
  [[nodiscard]] std::vector<std::string_view> keys() const;

 private:
  std::vector<StoredAsset> assets_;  // sorted by key
  std::vector<HashSource> global_hashes_;
  std::vector<PageHashes> pages_;  // sorted by key
};

}  // namespace larkmoor
