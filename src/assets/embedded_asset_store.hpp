// The asset store compiled into the executable from the bundle directory dist/ (by tools/assetgen at
// build time). Link larkmoor::embedded_assets for it.
#pragma once

#include <memory>

#include "assets/asset_store.hpp"

namespace larkmoor {

// The one embedded store, made on first use and shared afterwards. Thread-safe.
[[nodiscard]] std::shared_ptr<const AssetStore> embedded_asset_store();

}  // namespace larkmoor
