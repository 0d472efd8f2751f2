// The error a reader of the updater's JSON gives for a value of the wrong type.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace larkmoor::updater {

// "invalid type: number, expected a string"
[[nodiscard]] inline std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

}  // namespace larkmoor::updater
