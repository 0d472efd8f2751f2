// Reading a command's named arguments from its payload, with the errors the page sees when they are
// missing or of the wrong type.
//
//   auto rid = argument<std::uint32_t>(call, "rid");   // "command close missing required key rid"
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/plugin.hpp"

namespace larkmoor {

// The JSON value of `key`, nothing when it is absent or null, or the error text for a bytes payload.
[[nodiscard]] std::expected<const nlohmann::json*, std::string> argument_value(const CommandCall& call,
                                                                               std::string_view key);

// "invalid args `key` for command `name`: description"
[[nodiscard]] std::string invalid_args(const CommandCall& call, std::string_view key,
                                       std::string_view description);

// A required argument of type T.
template <typename T>
[[nodiscard]] std::expected<T, std::string> argument(const CommandCall& call, std::string_view key) {
  auto value = argument_value(call, key);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (*value == nullptr) {
    return std::unexpected("command " + call.name + " missing required key " + std::string(key));
  }
  try {
    return (*value)->get<T>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(invalid_args(call, key, error.what()));
  }
}

// An optional argument of type T: nothing when absent or null.
template <typename T>
[[nodiscard]] std::expected<std::optional<T>, std::string> optional_argument(const CommandCall& call,
                                                                             std::string_view key) {
  auto value = argument_value(call, key);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (*value == nullptr) {
    return std::optional<T>();
  }
  try {
    return std::optional<T>((*value)->get<T>());
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(invalid_args(call, key, error.what()));
  }
}

}  // namespace larkmoor
