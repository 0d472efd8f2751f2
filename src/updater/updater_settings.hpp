// The updater's settings, read once at start-up from its entry in the configuration ("plugins.updater").
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url/url.hpp"

namespace larkmoor::updater {

struct UpdaterSettings {
  std::vector<url::Url> endpoints;
  std::string pubkey;  // base64 of a minisign public key file
  bool insecure_transport = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

// The settings, or the start-up error: "Error deserializing 'plugins.updater' within your Shell
// configuration: " and what is wrong. Endpoints must be https unless insecure transport is allowed; unknown
// keys are ignored.
[[nodiscard]] std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json* value);

}  // namespace larkmoor::updater
