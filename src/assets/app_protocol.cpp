#include "assets/app_protocol.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "assets/content_security_policy.hpp"
#include "assets/mime_type.hpp"
#include "assets/utf8_text.hpp"
#include "base/url/percent_encoding.hpp"

namespace larkmoor {
namespace {

constexpr std::string_view kAppOrigin = "shell://localhost";
constexpr std::string_view kEntryPage = "index.html";

struct Asset {
  std::string key;
  std::string body;
};

// Steps of a page's policy that go together: a directive, the page's token for its nonces, and the hash
// sources tagged for it.
struct NoncedDirective {
  std::string_view name;
  std::string_view token;
  HashSourceTarget target;
};
constexpr std::array kNoncedDirectives = {
    NoncedDirective{"script-src", kScriptNonceToken, HashSourceTarget::kScriptSrc},
    NoncedDirective{"style-src", kStyleNonceToken, HashSourceTarget::kStyleSrc},
};

// Anything but the app origin, another host of the scheme included, asks for the entry page.
std::string_view request_path(std::string_view request_url) {
  const std::string_view without_query = request_url.substr(0, request_url.find_first_of("?#"));
  return without_query.starts_with(kAppOrigin) ? without_query.substr(kAppOrigin.size()) : std::string_view{};
}

// The path the response is typed by and failures name: one final "/" dropped, percent-decoded, one
// leading "/" dropped; the entry page when nothing is left.
std::string asset_path(std::string_view request_path) {
  if (request_path.ends_with('/')) {
    request_path.remove_suffix(1);
  }
  std::string path = with_replacement_characters(url::percent_decode(request_path));
  if (path.empty()) {
    return std::string(kEntryPage);
  }
  if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  return path;
}

std::string key_of(std::string_view path) {
  if (path.starts_with('/')) {
    return std::string(path);
  }
  std::string key = "/";
  key += path;
  return key;
}

// Directory-style and extension-less links of a web application resolve to its pages, and every unknown
// path to the entry page, whose script routes on the client side.
Result<Asset> find_asset(const AssetStore& store, const std::string& path) {
  const std::array candidates = {key_of(path), key_of(path + ".html"), key_of(path + "/index.html"),
                                 key_of(kEntryPage)};
  for (const std::string& key : candidates) {
    if (auto body = store.get(key)) {
      return Asset{key, std::move(*body)};
    }
  }
  return fail(ErrorCode::kNotFound, "asset not found: " + path);
}

bool may_modify(const AppProtocolConfig& config, std::string_view directive) {
  return !config.policy_modification_disabled &&
         std::ranges::find(config.policy_modification_disabled_for, directive) ==
             config.policy_modification_disabled_for.end();
}

void append_hash_sources(std::vector<std::string>& sources, std::span<const HashSource> hashes,
                         HashSourceTarget target) {
  for (const HashSource& hash : hashes) {
    if (hash.target == target) {
      sources.emplace_back(hash.text);
    }
  }
}

// Gives the page's nonce tokens fresh nonces and lets the directive admit them and the hashed scripts
// or styles: the store's global hash sources first, then the page's own.
Result<> admit_page_sources(ContentSecurityPolicy& policy, std::string& page,
                            const NoncedDirective& directive, const AssetStore& store, const std::string& key,
                            const EntropySource& entropy) {
  auto nonces = replace_with_nonces(page, directive.token, entropy);
  if (!nonces) {
    return std::unexpected(std::move(nonces.error()));
  }
  std::vector<std::string> sources;
  for (const std::string& nonce : *nonces) {
    sources.push_back("'nonce-" + nonce + "'");
  }
  append_hash_sources(sources, store.global_hashes(), directive.target);
  append_hash_sources(sources, store.page_hashes(key), directive.target);
  policy.add_sources(directive.name, sources);
  return {};
}

// Rewrites an HTML page's text for the policy and returns the policy header's value.
Result<std::string> apply_policy(std::string_view configured, const AppProtocolConfig& config,
                                 const AssetStore& store, Asset& page, const EntropySource& entropy) {
  page.body = with_replacement_characters(std::move(page.body));
  ContentSecurityPolicy policy = ContentSecurityPolicy::parse(configured);
  for (const NoncedDirective& directive : kNoncedDirectives) {
    if (!may_modify(config, directive.name)) {
      continue;
    }
    if (auto admitted = admit_page_sources(policy, page.body, directive, store, page.key, entropy);
        !admitted) {
      return std::unexpected(std::move(admitted.error()));
    }
  }
  return policy.serialize();
}

Result<platform::SchemeResponse> build_response(const AssetStore& store, const AppProtocolConfig& config,
                                                std::string_view request_url, platform::Headers headers,
                                                const EntropySource& entropy) {
  const std::string path = asset_path(request_path(request_url));
  auto asset = find_asset(store, path);
  if (!asset) {
    return std::unexpected(std::move(asset.error()));
  }
  if (asset->key.ends_with(".html") && config.content_security_policy) {
    auto policy = apply_policy(*config.content_security_policy, config, store, *asset, entropy);
    if (!policy) {
      return std::unexpected(std::move(policy.error()));
    }
    headers.emplace_back("Content-Security-Policy", std::move(*policy));
  }
  // Typed by the path asked for, not the key found: a fallback page is HTML whatever the request named.
  headers.emplace_back("Content-Type", mime_type_for(path, asset->body));
  return platform::SchemeResponse{200, "OK", std::move(headers), std::move(asset->body)};
}

}  // namespace

platform::SchemeResponse answer_app_protocol(const AssetStore& store, const AppProtocolConfig& config,
                                             std::string_view request_url, std::string_view page_origin,
                                             const EntropySource& entropy) {
  platform::Headers headers = {{"Access-Control-Allow-Origin", std::string(page_origin)}};
  headers.insert(headers.end(), config.additional_headers.begin(), config.additional_headers.end());
  auto response = build_response(store, config, request_url, std::move(headers), entropy);
  if (response) {
    return std::move(*response);
  }
  return platform::SchemeResponse{
      500,
      "Internal Server Error",
      {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(page_origin)}},
      std::move(response.error().message)};
}

}  // namespace larkmoor
