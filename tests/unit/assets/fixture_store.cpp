#include "fixture_store.hpp"

#include <stdexcept>

namespace larkmoor::testing {
namespace {

std::vector<HashSource> script_hashes(const std::vector<std::string>& texts) {
  std::vector<HashSource> hashes;
  for (const std::string& text : texts) {
    hashes.push_back({HashSourceTarget::kScriptSrc, text});
  }
  return hashes;
}

}  // namespace

FixtureStore::FixtureStore(std::vector<assetgen::BundleFile> files) {
  hashes_ = assetgen::hash_bundle(files);
  auto packed = assetgen::pack_bundle(files);
  if (!packed) {
    throw std::runtime_error(packed.error().message);
  }
  packed_ = std::move(*packed);
  for (const assetgen::PackedAsset& asset : packed_.assets) {
    assets_.push_back({asset.key, std::span(packed_.blob).subspan(asset.offset, asset.length), asset.size});
  }
  global_ = script_hashes(hashes_.global);
  for (const assetgen::PageHashList& page : hashes_.pages) {
    page_lists_.push_back(script_hashes(page.hashes));
  }
  for (std::size_t index = 0; index < hashes_.pages.size(); ++index) {
    pages_.push_back({hashes_.pages[index].key, page_lists_[index]});
  }
  store_.emplace(AssetStoreContents{assets_, global_, pages_});
}

Result<> CountingEntropy::operator()(std::span<std::byte> out) {
  std::uint64_t number = next_++;
  for (std::byte& byte : out) {
    byte = static_cast<std::byte>(number & 0xFF);
    number >>= 8;
  }
  return {};
}

}  // namespace larkmoor::testing
