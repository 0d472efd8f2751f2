/*
 * Turns generated records into store assets by cutting each body out of the shared blob as a view,
 * without copying its bytes.
 */
#include "assets/embedded_asset_table.hpp"

#include <vector>

namespace larkmoor {

std::shared_ptr<const AssetStore> asset_store_from_table(const EmbeddedAssetTable& table) {
  std::vector<StoredAsset> assets;
  assets.reserve(table.assets.size());
  for (const EmbeddedAssetRecord& record : table.assets) {
    // Comparing the length with the room left avoids the wrap that offset + length could have: in
    // a 100-byte blob, offset 90 with length 20 fails because 20 > 10.
    if (record.offset <= table.blob.size() && record.length <= table.blob.size() - record.offset) {
      assets.push_back({record.key, table.blob.subspan(record.offset, record.length), record.size});
    }
  }
  // The store copies the records, so the local vector may go, but the blob must outlive the store.
  return std::make_shared<const AssetStore>(AssetStoreContents{assets, table.global_hashes, table.pages});
}

}  // namespace larkmoor
