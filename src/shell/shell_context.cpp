/*
 * Assembles the record of configuration, package details, permissions, icon and assets that the
 * application is built from. make_shell_context fills it in one pass from compiled-in constants,
 * with small helpers for the security, plugin and icon parts. construct_context runs that routine,
 * or one passed in its place, on a separate thread and moves the result back to the caller. A
 * constant that does not parse ends the process through constant_broken.
 */
#include "shell/shell_context.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

#include "assets/embedded_asset_store.hpp"
#include "base/fatal.hpp"
#include "base/thread_with_stack.hpp"
#include "bridge/permission_set.hpp"
#include "shell/build_settings.hpp"
#include "shell/identity.hpp"

extern const std::uint8_t larkmoor_default_window_icon[];
extern const std::size_t larkmoor_default_window_icon_size;

namespace larkmoor {
namespace {

namespace settings = build_settings;

constexpr std::string_view kIdentifier = "com.halvex.larkmoor";
constexpr std::string_view kDevServerUrl = "http://localhost:5173/";
constexpr std::string_view kPackageVersion = settings::kVersion;

// The failure message in construct_context spells this size out as 8MiB, so the two change
// together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Callers dereference their result right after the check that leads here, so this must not return.
// Status 101 sets a failed construction apart from a thread that could not be made.
[[noreturn]] void constant_broken(std::string_view what) {
  exit_fatally(fmt::format("constructing the configuration record failed: {}", what), 101);
}

std::string https(std::string_view host) {
  return fmt::format("https://{}", host);
}
// In a content security policy "*." matches subdomains but not the bare host, which is why the
// policy lists the service host in both forms.
std::string https_subdomains(std::string_view host) {
  return fmt::format("https://*.{}", host);
}

SecurityConfig security_config() {
  SecurityConfig security;
  security.content_security_policy = build_content_security_policy();
  security.capabilities = {"default"};
  return security;
}

// Braces around a lone string make a one-element JSON array, and a pair that starts with a string
// makes an object member: the first entry is {"desktop": {"schemes": [LINK_SCHEME]}}.
std::map<std::string, nlohmann::json, std::less<>> plugin_settings() {
  std::map<std::string, nlohmann::json, std::less<>> plugins;
  plugins.emplace("deep-link", nlohmann::json{{"desktop", {{"schemes", {std::string(LINK_SCHEME)}}}}});
  plugins.emplace("updater", nlohmann::json{{"endpoints", {std::string(settings::kUpdaterEndpoint)}},
                                            {"pubkey", std::string(settings::kUpdaterPubkey)}});
  return plugins;
}

// The bytes are copied without decoding, so the linked-in array must hold raw pixels for exactly
// 32 by 32: at four bytes a pixel, 4096 bytes.
platform::RgbaImage default_window_icon() {
  platform::RgbaImage icon{32, 32, {}};
  icon.pixels.assign(larkmoor_default_window_icon,
                     larkmoor_default_window_icon + larkmoor_default_window_icon_size);
  return icon;
}

}  // namespace

std::string build_content_security_policy() {
  const std::string service = https(SERVICE_HOST);
  const std::string service_subdomains = https_subdomains(SERVICE_HOST);
  // A specific directive replaces default-src for its kind of resource rather than adding to it,
  // so those that still want the page's own origin repeat 'self'. Kinds without a directive fall
  // back to default-src.
  const std::string directives[] = {
      "default-src 'self' shell:",
      "script-src 'self'",
      fmt::format("style-src 'self' {}", https(settings::kFontStylesheetHost)),
      fmt::format("font-src 'self' {}", https(settings::kFontFileHost)),
      fmt::format("img-src 'self' data: {} {}", service, service_subdomains),
      fmt::format("connect-src 'self' {} {} {} {} {} {} {}", https(settings::kApiHost),
                  https(settings::kStagingApiHost), https_subdomains(settings::kAppHostingDomain),
                  https_subdomains(settings::kObjectStorageDomain),
                  https_subdomains(settings::kSecondObjectStorageDomain), service, service_subdomains),
      "object-src 'none'",
  };
  return fmt::format("{}", fmt::join(std::begin(directives), std::end(directives), "; "));
}

ShellContext make_shell_context() {
  ShellContext context;
  ShellConfig& config = context.config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(kPackageVersion);
  config.identifier = std::string(kIdentifier);
  config.security = security_config();
  auto dev_url = url::parse(kDevServerUrl);
  if (!dev_url) {
    constant_broken("development server URL: " + dev_url.error().description);
  }
  config.dev_url = std::move(*dev_url);
  config.frontend_dist = "../dist";
  config.bundle.icons = {"icons/larkmoor/32x32.png", "icons/larkmoor/128x128.png",
                         "icons/larkmoor/128x128@2x.png", "icons/larkmoor/icon.icns",
                         "icons/larkmoor/icon.ico"};
  config.bundle.minimum_macos_version = "10.13";
  config.bundle.minimum_ios_version = "14.0";
  config.plugins = plugin_settings();

  auto version = parse_semver(kPackageVersion);
  if (!version) {
    constant_broken("package version: " + version.error().message);
  }
  context.package_info = PackageInfo{std::string(PRODUCT_NAME), std::move(*version), "Halvex",
                                     "Larkmoor desktop thin shell", "larkmoor"};
  // Reads the capability list that security_config supplied, so it has to come after that
  // assignment.
  auto permissions = PermissionSet::build(config.security.capabilities);
  if (!permissions) {
    constant_broken("permission set: " + permissions.error().message);
  }
  context.permissions = std::make_shared<const PermissionSet>(std::move(*permissions));
  context.default_window_icon = default_window_icon();
  context.assets = embedded_asset_store();
  return context;
}

ShellContext construct_context(const std::function<ShellContext()>& make) {
  std::optional<ShellContext> context;
  std::string failure;
  const auto ran = run_on_thread_with_stack(kContextStackBytes, [&] {
    // Nothing may escape the thread, where it would end the process through std::terminate: an exception
    // here (memory running out) is the construction failing.
    try {
      // Assigned only when make returns. An exception leaves context empty, which the check after
      // the thread reports as the failure, with the text saved here.
      context = make();
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  if (!ran) {
    exit_fatally("unable to create thread with 8MiB stack: " + ran.error().message);
  }
  if (!context) {
    constant_broken(failure);
  }
  return *std::move(context);
}

}  // namespace larkmoor
