// Reading a command's named arguments from its payload, with the errors the page sees when they are
// missing or of the wrong type.
//
//   auto rid = argument<std::uint32_t>(call, "rid");   // "command close missing required key rid"
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/plugin.hpp"

namespace larkmoor {

// The JSON value of `key`, nothing when it is absent or null, or the error text for a bytes payload.
[[nodiscard]] std::expected<const nlohmann::json*, std::string> argument_value(const CommandCall& call,
                                                                               std::string_view key);

// "invalid args `key` for command `name`: description"
[[nodiscard]] std::string invalid_args(const CommandCall& call, std::string_view key,
                                       std::string_view description);

// Reads `value` as T without the JSON library's silent conversions: integers must be integers within T's
// range (no -1 read as 4294967295, no 1.5 read as 1, no true read as 1), booleans must be booleans.
template <typename T>
[[nodiscard]] std::expected<T, std::string> read_json_as(const nlohmann::json& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) {
      return std::unexpected("invalid type: " + std::string(value.type_name()) + ", expected a boolean");
    }
  } else if constexpr (std::is_integral_v<T>) {
    const bool fits = value.is_number_unsigned()
                          ? std::in_range<T>(value.get<std::uint64_t>())
                          : value.is_number_integer() && std::in_range<T>(value.get<std::int64_t>());
    if (!fits) {
      return std::unexpected("invalid value: " + value.dump() + ", expected an integer from " +
                             std::to_string(std::numeric_limits<T>::min()) + " to " +
                             std::to_string(std::numeric_limits<T>::max()));
    }
  }
  try {
    return value.get<T>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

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
  auto read = read_json_as<T>(**value);
  if (!read) {
    return std::unexpected(invalid_args(call, key, read.error()));
  }
  return read;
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
  auto read = read_json_as<T>(**value);
  if (!read) {
    return std::unexpected(invalid_args(call, key, read.error()));
  }
  return std::optional<T>(std::move(*read));
}

}  // namespace larkmoor
