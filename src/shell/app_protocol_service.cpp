/*
 * Translates the application's security settings into a protocol configuration for each request
 * and passes it on with the embedded assets.
 */
#include "shell/app_protocol_service.hpp"

#include "assets/app_protocol.hpp"
#include "assets/page_origin.hpp"

namespace larkmoor {

platform::SchemeResponse serve_app_protocol(App& app, const platform::SchemeRequest& request,
                                            std::string_view creation_url) {
  const SecurityConfig& security = app.context().config.security;
  AppProtocolConfig config;
  config.content_security_policy = security.content_security_policy;
  config.policy_modification_disabled = security.disable_asset_csp_modification;
  // Without configured headers the list stays empty.
  if (security.headers) {
    config.additional_headers.assign(security.headers->begin(), security.headers->end());
  }
  // The origin comes from the web view's creation URL, not from the requested one. The assets
  // pointer must be set.
  return answer_app_protocol(*app.context().assets, config, request.url, page_origin_of(creation_url));
}

}  // namespace larkmoor
