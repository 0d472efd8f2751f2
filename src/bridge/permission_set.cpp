/*
 * Decides whether a page's command may run, and under which grants. A request's URL is first
 * reduced to a local or remote caller, which is then tested against the denials and grants
 * resolved from the named capabilities when the set was built. Both sides go through covers(), so
 * a denial reaches exactly the callers that a grant with the same patterns would. Lookups only
 * read the resolved maps.
 */
#include "bridge/permission_set.hpp"

#include <algorithm>

#include "base/glob.hpp"
#include "bridge/acl/catalogue.hpp"
#include "bridge/acl/resolve.hpp"

namespace larkmoor {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns,
                             [&](const std::string& pattern) { return glob_match(pattern, label); });
}

bool covers(const acl::CommandGrant& grant, std::string_view window, std::string_view webview,
            const CallerOrigin& caller) {
  // A local grant ignores remote callers, and a remote grant ignores local pages even if their URL
  // would fit its pattern. A remote caller without a URL matches nothing.
  const bool context_matches =
      grant.context.local ? caller.local
                          : !caller.local && caller.url &&
                                glob_match(grant.context.remote_url_pattern, caller.url->serialize());
  // Either label is enough: a grant whose window patterns match covers every web view in that
  // window.
  return context_matches && (any_matches(grant.windows, window) || any_matches(grant.webviews, webview));
}

}  // namespace

CallerOrigin classify_caller(const url::Url& request_url, const url::Url& app_url,
                             std::span<const std::string> custom_schemes) {
  // The application's base URL is the app-protocol URL itself, so "same scheme, host and port as the base"
  // admits nothing beyond "same scheme and host as the app protocol".
  const bool on_app_protocol =
      request_url.scheme() == app_url.scheme() && request_url.host_serialized() == app_url.host_serialized();
  const bool custom_scheme = std::ranges::find(custom_schemes, request_url.scheme()) != custom_schemes.end();
  if (on_app_protocol || custom_scheme) {
    return CallerOrigin{true, std::nullopt};
  }
  return CallerOrigin{false, request_url};
}

Result<PermissionSet> PermissionSet::build(std::span<const std::string> capability_references) {
  const acl::Capability known[] = {acl::default_capability()};
  std::vector<acl::Capability> active;
  // One unknown reference fails the whole build, so a misspelt capability cannot quietly leave its
  // commands ungranted.
  for (const std::string& reference : capability_references) {
    const auto* found = std::ranges::find(known, reference, &acl::Capability::identifier);
    if (found == std::end(known)) {
      return fail(ErrorCode::kNotFound, "capability " + reference + " not found");
    }
    active.push_back(*found);
  }
  acl::Catalogue catalogue = acl::build_catalogue();
  auto resolved = acl::resolve_capabilities(catalogue, active);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  return PermissionSet(std::move(catalogue), std::move(*resolved));
}

std::optional<std::vector<acl::CommandGrant>> PermissionSet::resolve_access(
    std::string_view command, std::string_view window, std::string_view webview,
    const CallerOrigin& caller) const {
  // A matching denial wins over any grant.
  if (const auto denied = resolved_.denied.find(command); denied != resolved_.denied.end()) {
    if (std::ranges::any_of(denied->second,
                            [&](const auto& grant) { return covers(grant, window, webview, caller); })) {
      return std::nullopt;
    }
  }
  const auto allowed = resolved_.allowed.find(command);
  if (allowed == resolved_.allowed.end()) {
    return std::nullopt;
  }
  std::vector<acl::CommandGrant> grants;
  std::ranges::copy_if(allowed->second, std::back_inserter(grants),
                       [&](const auto& grant) { return covers(grant, window, webview, caller); });
  // Grants that exist but cover other callers end like a command with no grants at all, so a
  // returned vector is never empty.
  if (grants.empty()) {
    return std::nullopt;
  }
  return grants;
}

const acl::CommandScope* PermissionSet::command_scope(std::uint64_t id) const {
  const auto scope = resolved_.command_scopes.find(id);
  // The pointer refers to this set's own storage and must not outlive it.
  return scope == resolved_.command_scopes.end() ? nullptr : &scope->second;
}

}  // namespace larkmoor
