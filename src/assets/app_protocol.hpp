// The app protocol: the custom URL scheme "shell" on the origin shell://localhost, answering every
// request from the embedded asset store.
//
// A request is only its URL; method and body are not looked at. The path picks an asset, falling back
// to "<path>.html", "<path>/index.html" and finally the entry page, so an unknown path gets the entry page
// with status 200. HTML pages get the configured Content Security Policy, extended with fresh nonces for
// their nonce tokens and with the store's hash sources. Every response, failures included, lets the web
// view's page origin read it cross-origin.
//
//   AppProtocolConfig config;
//   config.content_security_policy = context.config.security.content_security_policy;
//   const std::string origin = page_origin_of(creation_url);
//   auto response = answer_app_protocol(*context.assets, config, request.url, origin);
//
// Thread-safe: keeps no state, reads the store only, draws new nonces per response.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_store.hpp"
#include "assets/nonce.hpp"
#include "base/entropy.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

// Page text that the protocol replaces with a new script nonce, or style nonce, in every response.
inline constexpr std::string_view kScriptNonceToken = "__SHELL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceToken = "__SHELL_STYLE_NONCE__";

struct AppProtocolConfig {
  // Served with every HTML page; without it pages go out unchanged and without a policy header.
  std::optional<std::string> content_security_policy;
  // Leaves the nonce tokens and the policy alone: for every directive, or for the directives named.
  bool policy_modification_disabled = false;
  std::vector<std::string> policy_modification_disabled_for;
  // Sent with every successful response, after Access-Control-Allow-Origin.
  platform::Headers additional_headers;
};

// Answers one request for `request_url` (the full URL as the engine gives it, percent-encoded) from a web
// view whose page origin is `page_origin` (see page_origin_of). Nonces come from `entropy`. A failure
// (no asset at all, the entropy source failing) is answered with status 500 and its text as a plain-text
// body.
[[nodiscard]] platform::SchemeResponse answer_app_protocol(const AssetStore& store,
                                                           const AppProtocolConfig& config,
                                                           std::string_view request_url,
                                                           std::string_view page_origin,
                                                           const EntropySource& entropy = fill_random);

}  // namespace larkmoor
