// The record pages send with notify: every known key is type-checked, unknown keys are ignored.
#include <gtest/gtest.h>

#include "plugins/notification/notification_data.hpp"

namespace larkmoor::notification {
namespace {

using nlohmann::json;

// Only id, title, body, sound and icon are read back. The other entries count through has_value():
// one field rejected for its type would turn the whole record into an error.
TEST(NotificationData, KeepsWhatTheDesktopShowsAndAcceptsEveryFieldOfItsType) {
  const json record = {{"id", -7},
                       {"channelId", "c"},
                       {"title", "T"},
                       {"body", "B"},
                       {"schedule", {{"at", {{"date", "2030-01-01T00:00:00Z"}}}}},
                       {"largeBody", "l"},
                       {"summary", "s"},
                       {"actionTypeId", "a"},
                       {"group", "g"},
                       {"groupSummary", true},
                       {"sound", "bell"},
                       {"inboxLines", {"one", "two"}},
                       {"icon", "i"},
                       {"largeIcon", "li"},
                       {"iconColor", "#fff"},
                       {"attachments", {{{"id", "x"}, {"url", "asset:///x.png"}}}},
                       {"extra", {{"any", {1, "two", nullptr}}}},
                       {"ongoing", false},
                       {"autoCancel", true},
                       {"silent", false},
                       {"tag", 5},
                       {"data", {1, 2}}};
  const auto data = decode_notification_data(record);
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(data->id, -7);
  EXPECT_EQ(data->title, "T");
  EXPECT_EQ(data->body, "B");
  EXPECT_EQ(data->sound, "bell");
  EXPECT_EQ(data->icon, "i");
}

TEST(NotificationData, AbsentAndNullFieldsAreNotGiven) {
  const auto empty = decode_notification_data(json::object());
  ASSERT_TRUE(empty.has_value());
  // An optional is true as soon as it holds something, so even an empty title would fail here; the
  // test is for not given, not for blank.
  EXPECT_FALSE(empty->title || empty->body || empty->sound || empty->icon || empty->id);
  // The null stands in for a string and for a boolean, and neither may trip the type check that a
  // wrong value meets.
  const auto nulls = decode_notification_data({{"title", nullptr}, {"silent", nullptr}});
  ASSERT_TRUE(nulls.has_value());
  EXPECT_FALSE(nulls->title.has_value());
}

TEST(NotificationData, AFieldOfTheWrongTypeMakesTheRecordInvalid) {
  // Each pair is a record and its exact error. The ids 2147483648 and -2147483649 lie one step
  // outside the 32-bit range. For inboxLines and attachments a single bad element fails the field,
  // and the message names the type of the whole value, hence "got array". A record that is no
  // object at all gets a message without a field name.
  const std::pair<json, const char*> cases[] = {
      {{{"id", 2147483648LL}}, "invalid type for `id`: expected a 32-bit integer, got number"},
      {{{"id", -2147483649LL}}, "invalid type for `id`: expected a 32-bit integer, got number"},
      {{{"id", 1.5}}, "invalid type for `id`: expected a 32-bit integer, got number"},
      {{{"id", "1"}}, "invalid type for `id`: expected a 32-bit integer, got string"},
      {{{"title", 1}}, "invalid type for `title`: expected a string, got number"},
      {{{"silent", "yes"}}, "invalid type for `silent`: expected a boolean, got string"},
      {{{"groupSummary", 0}}, "invalid type for `groupSummary`: expected a boolean, got number"},
      {{{"extra", json::array()}}, "invalid type for `extra`: expected an object, got array"},
      {{{"schedule", "now"}}, "invalid type for `schedule`: expected an object, got string"},
      {{{"inboxLines", {"a", 1}}}, "invalid type for `inboxLines`: expected an array of strings, got array"},
      {{{"attachments", {"x"}}}, "invalid type for `attachments`: expected an array of objects, got array"},
      {json::array(), "invalid type: array, expected a notification record"},
      {"Hello", "invalid type: string, expected a notification record"},
  };
  for (const auto& [record, error] : cases) {
    const auto data = decode_notification_data(record);
    // The assertion has to come first, because error() may only be read when there is no value.
    ASSERT_FALSE(data.has_value()) << record.dump();
    EXPECT_EQ(data.error(), error) << record.dump();
  }
  // The two limits themselves are accepted, which together with the first two cases above pins the
  // range exactly.
  EXPECT_EQ(decode_notification_data({{"id", 2147483647}})->id, 2147483647);
  EXPECT_EQ(decode_notification_data({{"id", -2147483648LL}})->id, -2147483648LL);
}

}  // namespace
}  // namespace larkmoor::notification
