// The permission set every page command is checked against: fixed at start, read-only afterwards, safe to
// share between threads.
//
//   auto caller = classify_caller(request_url, app_url, registered_schemes);
//   if (auto grants = permissions.resolve_access("plugin:window|show", "main", "main", caller)) { ... }
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/url/url.hpp"
#include "bridge/acl/permissions.hpp"

namespace larkmoor {

// Who sent a request: a page served by the shell itself (local), or any other page (remote, with its URL).
struct CallerOrigin {
  bool local = false;
  std::optional<url::Url> url;  // set for remote callers
};

// A caller is local when its URL is on the app protocol's scheme and host, has the app URL's scheme, host
// and port, or uses one of the custom schemes registered with the web views; anything else is remote.
[[nodiscard]] CallerOrigin classify_caller(const url::Url& request_url, const url::Url& app_url,
                                           std::span<const std::string> custom_schemes);

class PermissionSet {
 public:
  // The catalogue and the set resolved from the named capabilities (this build knows one, "default").
  [[nodiscard]] static Result<PermissionSet> build(std::span<const std::string> capability_references);

  PermissionSet(acl::Catalogue catalogue, acl::ResolvedPermissionSet resolved)
      : catalogue_(std::move(catalogue)), resolved_(std::move(resolved)) {}

  // The grants of `command` that cover this caller in this window or web view, or nothing (refused).
  [[nodiscard]] std::optional<std::vector<acl::CommandGrant>> resolve_access(
      std::string_view command, std::string_view window, std::string_view webview,
      const CallerOrigin& caller) const;

  [[nodiscard]] const acl::CommandScope* command_scope(std::uint64_t id) const;
  [[nodiscard]] const acl::Catalogue& catalogue() const { return catalogue_; }
  [[nodiscard]] const acl::ResolvedPermissionSet& resolved() const { return resolved_; }

 private:
  acl::Catalogue catalogue_;
  acl::ResolvedPermissionSet resolved_;
};

}  // namespace larkmoor
