// The record a page sends with "plugin:notification|notify". Every field is optional and keys it does not
// know are ignored, but a known key of the wrong JSON type makes the whole record invalid. Only the fields
// this desktop can show are kept; the others are checked and dropped.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace larkmoor::notification {

struct NotificationData {
  std::optional<std::int32_t> id;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> sound;
  std::optional<std::string> icon;  // accepted, not shown
};

// The record, or a description of the first field of the wrong type ("invalid type for `silent`: expected
// a boolean, got string").
[[nodiscard]] std::expected<NotificationData, std::string> decode_notification_data(
    const nlohmann::json& value);

}  // namespace larkmoor::notification
