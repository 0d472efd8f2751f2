// The opener's URL scope: which URLs a page may have opened, and with which application.
//
//   auto admitted = check_open_url("https://x.example/", std::nullopt, scope.allow, scope.deny);
//   // or the refusal "Not allowed to open url https://x.example/"
//
// An entry is {"url": pattern} or {"url": pattern, "app": condition}: the pattern is a glob over the whole
// URL text ("*" also spans "/", case-sensitive); without "app" it admits only calls that name no
// application, "app": true any or none, false none, and a text exactly that application.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/acl/permissions.hpp"

namespace larkmoor::opener {

// Nothing when a denying entry admits the call or no allowing entry does: then the refusal text.
[[nodiscard]] std::expected<void, std::string> check_open_url(std::string_view url,
                                                              const std::optional<std::string>& with,
                                                              const acl::ScopeEntries& allow,
                                                              const acl::ScopeEntries& deny);

}  // namespace larkmoor::opener
