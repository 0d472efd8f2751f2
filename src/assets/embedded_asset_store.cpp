/*
 * Keeps the store in a function-local static, whose initialization runs once even when first calls
 * coincide.
 */
#include "assets/embedded_asset_store.hpp"

#include "assets/embedded_asset_table.hpp"

namespace larkmoor {

std::shared_ptr<const AssetStore> embedded_asset_store() {
  static const std::shared_ptr<const AssetStore> store = asset_store_from_table(embedded_asset_table());
  return store;
}

}  // namespace larkmoor
