/*
 * Turns the updater's JSON entry into an UpdaterSettings value or one error text. The entry passes
 * through read, which checks the object, the key, the flags and then the endpoints, and stops at
 * the first fault, so a caller never gets half-filled settings. The flags must come before the
 * endpoints, because the scheme check depends on insecure_transport.
 */
#include "updater/updater_settings.hpp"

#include <initializer_list>
#include <optional>

#include "updater/invalid_type.hpp"

namespace larkmoor::updater {
namespace {

using Failure = std::unexpected<std::string>;

// The value under `key` or under its alias, or null.
const nlohmann::json* member(const nlohmann::json& object, std::initializer_list<const char*> names) {
  // Names are tried in order, so the first spelling wins when both are present. The result points
  // into `object` and is valid only while that lives unchanged.
  for (const char* name : names) {
    if (const auto found = object.find(name); found != object.end()) {
      return &*found;
    }
  }
  return nullptr;
}

std::expected<bool, std::string> flag(const nlohmann::json& object,
                                      std::initializer_list<const char*> names) {
  const nlohmann::json* value = member(object, names);
  // An absent key means false, but a key present with null is not a boolean and fails below.
  if (value == nullptr) {
    return false;
  }
  if (!value->is_boolean()) {
    return Failure(invalid_type(*value, "a boolean"));
  }
  return value->get<bool>();
}

std::expected<UpdaterSettings, std::string> read(const nlohmann::json& object) {
  if (!object.is_object()) {
    return Failure(invalid_type(object, "struct UpdaterSettings"));
  }
  UpdaterSettings settings;
  const nlohmann::json* pubkey = member(object, {"pubkey"});
  if (pubkey == nullptr) {
    return Failure("missing field `pubkey`");
  }
  if (!pubkey->is_string()) {
    return Failure(invalid_type(*pubkey, "a string"));
  }
  settings.pubkey = pubkey->get<std::string>();
  const auto insecure =
      flag(object, {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"});
  const auto certs = flag(object, {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"});
  const auto hostnames =
      flag(object, {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"});
  // The first failed flag in this order is the one reported.
  for (const auto* read_flag : {&insecure, &certs, &hostnames}) {
    if (!*read_flag) {
      return Failure(read_flag->error());
    }
  }
  settings.insecure_transport = *insecure;
  settings.accept_invalid_certs = *certs;
  settings.accept_invalid_hostnames = *hostnames;
  // Without this key the list stays empty, which is no error.
  if (const nlohmann::json* endpoints = member(object, {"endpoints"})) {
    if (!endpoints->is_array()) {
      return Failure(invalid_type(*endpoints, "a sequence"));
    }
    for (const nlohmann::json& endpoint : *endpoints) {
      if (!endpoint.is_string()) {
        return Failure(invalid_type(endpoint, "a string"));
      }
      auto parsed = url::parse(endpoint.get_ref<const std::string&>());
      if (!parsed) {
        return Failure(parsed.error().description);
      }
      if (!settings.insecure_transport && parsed->scheme() != "https") {
        return Failure("The configured updater endpoint must use a secure protocol like `https`.");
      }
      settings.endpoints.push_back(*std::move(parsed));
    }
  }
  return settings;
}

}  // namespace

std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json* value) {
  // A null pointer becomes JSON null, which fails the object check, so a missing entry is an error
  // and not a set of defaults.
  auto settings = read(value != nullptr ? *value : nlohmann::json());
  if (!settings) {
    return Failure("Error deserializing 'plugins.updater' within your Shell configuration: " +
                   settings.error());
  }
  return settings;
}

}  // namespace larkmoor::updater
