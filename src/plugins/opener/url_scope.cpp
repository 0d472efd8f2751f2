/*
 * Decides whether one call to open a URL may go ahead, by matching it against two lists of JSON
 * scope entries. Each entry is put to the same test, first its shape, then its URL pattern, then
 * its application condition, and one matching entry settles a list. The denying list is asked
 * first and wins over the allowing one.
 */
#include "plugins/opener/url_scope.hpp"

#include <algorithm>

#include "base/glob.hpp"

namespace larkmoor::opener {
namespace {

// Judges only the "app" part of an entry whose URL already matched. With "app": "viewer", a call
// naming "viewer" passes, while one naming "Viewer" or no application fails.
bool program_admitted(const nlohmann::json& entry, const std::optional<std::string>& with) {
  const auto condition = entry.find("app");
  if (condition == entry.end()) {
    return !with.has_value();
  }
  if (condition->is_boolean()) {
    return condition->get<bool>();
  }
  // Any other type, null included, admits nothing, so a malformed condition is not read as a
  // missing one.
  return condition->is_string() && with.has_value() && condition->get_ref<const std::string&>() == *with;
}

// Entries of any other shape admit nothing.
bool entry_admits(const nlohmann::json& entry, std::string_view url, const std::optional<std::string>& with) {
  if (!entry.is_object()) {
    return false;
  }
  const auto pattern = entry.find("url");
  return pattern != entry.end() && pattern->is_string() &&
         glob_match(pattern->get_ref<const std::string&>(), url) && program_admitted(entry, with);
}

// An empty list admits nothing.
bool any_admits(const acl::ScopeEntries& entries, std::string_view url,
                const std::optional<std::string>& with) {
  return std::ranges::any_of(entries,
                             [&](const nlohmann::json& entry) { return entry_admits(entry, url, with); });
}

}  // namespace

// With no allowing entries every URL is refused. Denying entries follow the same "app" rules, so
// one without "app" matches only calls that name no application.
std::expected<void, std::string> check_open_url(std::string_view url, const std::optional<std::string>& with,
                                                const acl::ScopeEntries& allow,
                                                const acl::ScopeEntries& deny) {
  if (any_admits(deny, url, with) || !any_admits(allow, url, with)) {
    std::string refusal = "Not allowed to open url " + std::string(url);
    if (with) {
      refusal += " with " + *with;
    }
    return std::unexpected(std::move(refusal));
  }
  return {};
}

}  // namespace larkmoor::opener
