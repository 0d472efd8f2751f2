/*
 * Answers key lookups by binary search over two vectors, assets and pages, that the constructor
 * sorts once. Only the records are copied; the views in them still point at the caller's bytes and
 * texts. Finding an asset leads on to brotli_decompress, whose error detail is dropped, so a
 * damaged body and an unknown key look alike to the caller.
 */
#include "assets/asset_store.hpp"

#include <algorithm>
#include <functional>

#include "assets/brotli_decompress.hpp"

namespace larkmoor {
namespace {

// Relies on unique keys: the sort is not stable, so which of two equal keys a lookup would find is
// unspecified.
template <typename Record>
std::vector<Record> sorted_by_key(std::span<const Record> records) {
  std::vector<Record> sorted(records.begin(), records.end());
  std::ranges::sort(sorted, std::less<>{}, &Record::key);
  return sorted;
}

template <typename Record>
const Record* find_by_key(const std::vector<Record>& records, std::string_view key) {
  // lower_bound gives the first key not less than the wanted one, so equality must still be
  // checked: with "/a" and "/c" stored, "/b" lands on "/c" and yields null.
  const auto found = std::ranges::lower_bound(records, key, std::less<>{}, &Record::key);
  return found != records.end() && found->key == key ? &*found : nullptr;
}

}  // namespace

AssetStore::AssetStore(AssetStoreContents contents)
    : assets_(sorted_by_key(contents.assets)),
      global_hashes_(contents.global_hashes.begin(), contents.global_hashes.end()),
      pages_(sorted_by_key(contents.pages)) {}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  const StoredAsset* asset = find_by_key(assets_, key);
  if (asset == nullptr) {
    return std::nullopt;
  }
  auto bytes = brotli_decompress(asset->body, asset->size);
  if (!bytes) {
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::span<const HashSource> AssetStore::page_hashes(std::string_view key) const {
  const PageHashes* page = find_by_key(pages_, key);
  return page == nullptr ? std::span<const HashSource>{} : page->hashes;
}

// Tells a page with an empty hash list from a key without an entry; page_hashes returns an empty
// span for both.
bool AssetStore::has_page_entry(std::string_view key) const {
  return find_by_key(pages_, key) != nullptr;
}

std::vector<std::string_view> AssetStore::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(assets_.size());
  for (const StoredAsset& asset : assets_) {
    keys.push_back(asset.key);
  }
  return keys;
}

}  // namespace larkmoor
