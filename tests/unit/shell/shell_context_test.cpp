/*
 * Checks the configuration the shell is compiled with, from the content security policy to plugin
 * settings and the window icon. The policy is taken apart with a small splitting helper, and the
 * record that carries it is compared value by value. The last tests go through construct_context,
 * which wraps the building of that record and ends the process when memory runs out.
 */
#include "shell/shell_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <set>

#include "shell/identity.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;

// Keeps empty parts, so a doubled or trailing separator shows up as an empty string: "a  b" split
// at a blank gives a, "" and b. The checks for empty sources rely on this.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
       start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

TEST(ContentSecurityPolicy, HasSevenDirectivesInOrderWithTheFixedSources) {
  const std::string policy = build_content_security_policy();
  EXPECT_FALSE(policy.ends_with(";"));
  const auto directives = split(policy, "; ");
  // An assertion rather than an expectation, because the directives are indexed up to 6 further
  // down.
  ASSERT_EQ(directives.size(), 7u) << policy;
  std::vector<std::string> names;
  for (const std::string& directive : directives) {
    const auto sources = split(directive, " ");
    names.push_back(sources.front());
    ASSERT_GE(sources.size(), 2u) << directive;
    // Blank-separated, no empty sources, and every outside origin is https.
    for (std::size_t i = 1; i < sources.size(); ++i) {
      EXPECT_FALSE(sources[i].empty()) << directive;
      // Only sources with an authority are held to https; scheme sources such as shell: and data:
      // and quoted keywords contain no "://".
      if (sources[i].find("://") != std::string::npos) {
        EXPECT_TRUE(sources[i].starts_with("https://")) << sources[i];
      }
    }
    // names.back() is the directive in hand. object-src is the exception because its only source
    // is 'none'.
    if (names.back() != "object-src") {
      EXPECT_EQ(sources[1], "'self'") << directive;
    }
  }
  EXPECT_THAT(names, ElementsAre("default-src", "script-src", "style-src", "font-src", "img-src",
                                 "connect-src", "object-src"));
  const std::string service = "https://" + std::string(SERVICE_HOST);
  EXPECT_EQ(directives[0], "default-src 'self' shell:");
  EXPECT_EQ(directives[1], "script-src 'self'");
  EXPECT_EQ(directives[4], "img-src 'self' data: " + service + " https://*." + std::string(SERVICE_HOST));
  EXPECT_TRUE(directives[5].ends_with(" " + service + " https://*." + std::string(SERVICE_HOST)));
  // Nine parts are the directive's name and eight sources: 'self' first, the service and its
  // subdomains last, and five others in between.
  EXPECT_EQ(split(directives[5], " ").size(), 9u);
  EXPECT_EQ(directives[6], "object-src 'none'");
}

TEST(ShellContext, CarriesTheCompiledInRecord) {
  const ShellContext context = make_shell_context();
  const ShellConfig& config = context.config;
  EXPECT_EQ(config.product_name, "Larkmoor");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.halvex.larkmoor");
  // The record describes no windows, so the main window has to be created by code.
  EXPECT_TRUE(config.windows.empty());
  EXPECT_EQ(config.security.content_security_policy, build_content_security_policy());
  EXPECT_FALSE(config.security.dev_content_security_policy.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_THAT(config.security.capabilities, ElementsAre("default"));
  EXPECT_FALSE(config.security.with_global_api);
  EXPECT_EQ(config.security.pattern, BridgePattern::kBrownfield);
  EXPECT_FALSE(config.security.asset_protocol);
  EXPECT_FALSE(config.security.headers.has_value());
  EXPECT_FALSE(config.security.disable_asset_csp_modification);
  // Must hold before the address is dereferenced in the next three checks.
  ASSERT_TRUE(config.dev_url.has_value());
  EXPECT_EQ(config.dev_url->scheme(), "http");
  EXPECT_EQ(config.dev_url->port(), 5173);
  EXPECT_EQ(config.dev_url->path_serialized(), "/");
  EXPECT_EQ(config.frontend_dist, "../dist");
  EXPECT_THAT(config.bundle.icons, ElementsAre("icons/larkmoor/32x32.png", "icons/larkmoor/128x128.png",
                                               "icons/larkmoor/128x128@2x.png", "icons/larkmoor/icon.icns",
                                               "icons/larkmoor/icon.ico"));
  EXPECT_EQ(config.bundle.minimum_macos_version, "10.13");
  EXPECT_EQ(config.bundle.minimum_ios_version, "14.0");

  const PackageInfo& package = context.package_info;
  EXPECT_EQ(package.name, "Larkmoor");
  EXPECT_EQ(package.version.to_string(), "0.1.0");
  EXPECT_EQ(package.authors, "Halvex");
  EXPECT_EQ(package.description, "Larkmoor desktop thin shell");
  EXPECT_EQ(package.short_name, "larkmoor");
}

TEST(ShellContext, HoldsSettingsForDeepLinksAndTheUpdaterOnly) {
  const ShellContext context = make_shell_context();
  // A set makes the comparison independent of the order in which the settings are stored.
  std::set<std::string> names;
  for (const auto& [name, value] : context.config.plugins) {
    names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"deep-link", "updater"}));
  EXPECT_EQ(*context.config.plugin_settings("deep-link"),
            nlohmann::json::parse(R"({"desktop":{"schemes":["larkmoor"]}})"));
  const nlohmann::json& updater = *context.config.plugin_settings("updater");
  // Exactly two keys, so a setting added to the updater has to be added here as well.
  ASSERT_EQ(updater.size(), 2u);
  // The double braces are part of the expected text: the record holds the placeholders unfilled.
  EXPECT_EQ(updater.at("endpoints"),
            nlohmann::json::array({"https://" + std::string(SERVICE_HOST) +
                                   "/desktop/updates/{{target}}/{{current_version}}"}));
  EXPECT_TRUE(updater.at("pubkey").is_string());
  // Plugins without settings yield a null pointer rather than an empty object, and so does the
  // empty name.
  for (const char* other : {"notification", "global-shortcut", "opener", ""}) {
    EXPECT_EQ(context.config.plugin_settings(other), nullptr) << other;
  }
}

TEST(ShellContext, DefaultWindowIconIsTheDecoded32x32Rgba) {
  // Binding a reference to a member of the temporary context keeps the whole context alive until
  // the end of the test.
  const platform::RgbaImage& icon = make_shell_context().default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // Four bytes for each pixel: 32 * 32 * 4 = 4096. The loop below reads up to i + 3 and depends on
  // this size.
  ASSERT_EQ(icon.pixels.size(), 4096u);
  // A real picture: some opaque pixels, and not one flat colour.
  bool opaque = false;
  bool varied = false;
  for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
    opaque |= icon.pixels[i + 3] == 255;
    // Compares red and alpha with those of the first pixel; one difference anywhere is enough.
    varied |= icon.pixels[i] != icon.pixels[0] || icon.pixels[i + 3] != icon.pixels[3];
  }
  EXPECT_TRUE(opaque);
  EXPECT_TRUE(varied);
}

// Called without an argument, construct_context has to deliver the shell's own record.
TEST(ConstructContext, BuildsTheRecordOnItsOwnThread) {
  EXPECT_EQ(construct_context().config.identifier, "com.halvex.larkmoor");
}

TEST(ConstructContext, MemoryRunningOutWhileBuildingEndsTheProcessWith101) {
  // The statement runs in a child process, so its exit does not end the test run. The builder
  // passed in throws as a failed allocation would, and both the exit code and the message on
  // standard error have to match.
  EXPECT_EXIT(static_cast<void>(construct_context([]() -> ShellContext { throw std::bad_alloc(); })),
              ::testing::ExitedWithCode(101), "constructing the configuration record failed");
}

}  // namespace
}  // namespace larkmoor
