/*
 * Decodes a notification record in two passes. The first checks every key of a fixed table against
 * its JSON type and stops at the first mismatch; the second copies out the few fields that are
 * kept. The second pass relies on the first, because its conversions do not check types
 * themselves.
 */
#include "plugins/notification/notification_data.hpp"

#include <array>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

namespace larkmoor::notification {
namespace {

using Check = bool (*)(const nlohmann::json&);

bool is_string(const nlohmann::json& value) {
  return value.is_string();
}
bool is_boolean(const nlohmann::json& value) {
  return value.is_boolean();
}
bool is_object(const nlohmann::json& value) {
  return value.is_object();
}
// Unsigned values are compared before any conversion to a signed type: 18446744073709551615 would
// otherwise turn into -1 and pass. So 2147483647 is accepted and 2147483648 is not, while
// -2147483648 passes through the signed branch. A number stored as floating point, such as 1.0, is
// refused.
bool is_int32(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()};
  }
  return value.is_number_integer() && std::in_range<std::int32_t>(value.get<std::int64_t>());
}
// An empty array passes; a single null or other non-string element fails the whole array.
bool is_string_array(const nlohmann::json& value) {
  return value.is_array() && std::ranges::all_of(value, is_string);
}
bool is_object_array(const nlohmann::json& value) {
  return value.is_array() && std::ranges::all_of(value, is_object);
}

// `expected` is the phrase that completes the error message, so it carries its own article.
struct Field {
  std::string_view key;
  Check check;
  std::string_view expected;
};

// The order decides which error is reported: with both "title" and "silent" wrong, the message
// names "title". The array size must match the rows, since a missing row would leave an entry
// whose check is a null pointer.
constexpr std::array<Field, 20> kFields = {{
    {"id", is_int32, "a 32-bit integer"},    {"channelId", is_string, "a string"},
    {"title", is_string, "a string"},        {"body", is_string, "a string"},
    {"schedule", is_object, "an object"},    {"largeBody", is_string, "a string"},
    {"summary", is_string, "a string"},      {"actionTypeId", is_string, "a string"},
    {"group", is_string, "a string"},        {"groupSummary", is_boolean, "a boolean"},
    {"sound", is_string, "a string"},        {"inboxLines", is_string_array, "an array of strings"},
    {"icon", is_string, "a string"},         {"largeIcon", is_string, "a string"},
    {"iconColor", is_string, "a string"},    {"attachments", is_object_array, "an array of objects"},
    {"extra", is_object, "an object"},       {"ongoing", is_boolean, "a boolean"},
    {"autoCancel", is_boolean, "a boolean"}, {"silent", is_boolean, "a boolean"},
}};

// get throws on a value that is not a string, so `key` must be one that kFields checks with
// is_string.
std::optional<std::string> text(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

std::expected<NotificationData, std::string> decode_notification_data(const nlohmann::json& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + std::string(value.type_name()) +
                           ", expected a notification record");
  }
  // An absent field and a null one are the same: not given.
  for (const Field& field : kFields) {
    const auto found = value.find(field.key);
    if (found != value.end() && !found->is_null() && !field.check(*found)) {
      return std::unexpected("invalid type for `" + std::string(field.key) + "`: expected " +
                             std::string(field.expected) + ", got " + std::string(found->type_name()));
    }
  }
  NotificationData data;
  if (const auto id = value.find("id"); id != value.end() && !id->is_null()) {
    // Cannot truncate, as is_int32 has already confirmed the range.
    data.id = id->get<std::int32_t>();
  }
  data.title = text(value, "title");
  data.body = text(value, "body");
  data.sound = text(value, "sound");
  data.icon = text(value, "icon");
  return data;
}

}  // namespace larkmoor::notification
