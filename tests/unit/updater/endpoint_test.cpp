// The endpoint templates filled for this installation, and the settings they come from.
#include "updater/endpoint.hpp"

#include <gtest/gtest.h>

#include "updater/updater_settings.hpp"

namespace larkmoor::updater {
namespace {

// Dereferences the result without a check, so it is only for text known to be a valid URL.
url::Url parse(std::string_view text) {
  return *url::parse(text);
}

TEST(UpdaterEndpoint, FillsEveryPlaceholderInEitherSpelling) {
  const EndpointValues values{*parse_semver("0.1.0"), "linux", "x86_64", "deb"};
  // Parsing percent-encodes braces in a path but leaves them alone in a query, so render_endpoint
  // meets both spellings and the first two cases cover one each. A repeated placeholder is filled
  // each time, and an endpoint without any comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h.example/desktop/updates/{{target}}/{{current_version}}",
       "https://h.example/desktop/updates/linux/0.1.0"},
      {"https://h.example/u?v={{current_version}}&a={{arch}}&k={{bundle_type}}&t={{target}}",
       "https://h.example/u?v=0.1.0&a=x86_64&k=deb&t=linux"},
      {"https://h.example/{{arch}}/{{arch}}", "https://h.example/x86_64/x86_64"},
      {"https://h.example/fixed", "https://h.example/fixed"},
  };
  for (const auto& [endpoint, expected] : cases) {
    const auto rendered = render_endpoint(parse(endpoint), values);
    ASSERT_TRUE(rendered.has_value()) << endpoint;
    EXPECT_EQ(rendered->serialize(), expected) << endpoint;
  }
}

TEST(UpdaterEndpoint, EncodesThePlusOfAVersionAndTakesTheTarget) {
  // The target "x" is no operating system word: render_endpoint inserts what the values hold and
  // does not ask the machine. Of the version's punctuation only the plus is encoded; dots and
  // hyphens stay.
  const EndpointValues values{*parse_semver("1.2.3-rc.1+build.5"), "x", "x86_64", "app"};
  const auto rendered = render_endpoint(parse("https://h.example/{{target}}/{{current_version}}"), values);
  EXPECT_EQ(rendered->serialize(), "https://h.example/x/1.2.3-rc.1%2Bbuild.5");
}

TEST(UpdaterEndpoint, ThisMachinesWords) {
  EXPECT_EQ(operating_system_word(), "linux");
#if defined(__x86_64__)
  // Compiled only for x86_64; on other machines the test covers the operating system word alone.
  EXPECT_EQ(architecture_word(), "x86_64");
#endif
}

TEST(UpdaterSettings, ReadsTheSettingsAndRefusesInsecureEndpoints) {
  // A list made up of pairs that start with a string becomes a JSON object, while the list with a
  // single string stays an array, so endpoints is a sequence. The certificate key is given in its
  // hyphenated spelling here.
  const nlohmann::json good = {{"endpoints", {"https://h.example/{{target}}"}},
                               {"pubkey", "a2V5"},
                               {"dangerous-accept-invalid-certs", true},
                               {"windows", {{"installMode", "quiet"}}}};
  const auto settings = read_updater_settings(&good);
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->pubkey, "a2V5");
  EXPECT_TRUE(settings->accept_invalid_certs);
  // Flags absent from the settings are false; accepting invalid certificates does not switch on
  // the others.
  EXPECT_FALSE(settings->accept_invalid_hostnames || settings->insecure_transport);

  // The same value serves twice: accepted once the transport flag is added, and refused without it
  // as the first of the failures below.
  const nlohmann::json plain_http = {{"endpoints", {"http://h.example/"}}, {"pubkey", "k"}};
  nlohmann::json allowed = plain_http;
  allowed["dangerousInsecureTransportProtocol"] = true;
  EXPECT_TRUE(read_updater_settings(&allowed).has_value());

  const std::string prefix = "Error deserializing 'plugins.updater' within your Shell configuration: ";
  // Endpoints are parsed while the settings are read, so "no url" fails here and not when the
  // endpoint is rendered.
  const std::pair<nlohmann::json, std::string> failures[] = {
      {plain_http, "The configured updater endpoint must use a secure protocol like `https`."},
      {{{"endpoints", {"https://h.example/"}}}, "missing field `pubkey`"},
      {{{"pubkey", 5}}, "invalid type: number, expected a string"},
      {{{"pubkey", "k"}, {"endpoints", "https://h.example/"}}, "invalid type: string, expected a sequence"},
      {{{"pubkey", "k"}, {"endpoints", {"no url"}}}, "missing scheme"},
      {{{"pubkey", "k"}, {"dangerousAcceptInvalidHostnames", "yes"}},
       "invalid type: string, expected a boolean"},
  };
  for (const auto& [value, error] : failures) {
    const auto read = read_updater_settings(&value);
    ASSERT_FALSE(read.has_value()) << value.dump();
    EXPECT_EQ(read.error(), prefix + error) << value.dump();
  }
  // A null pointer is reported like a JSON null instead of being dereferenced.
  EXPECT_EQ(read_updater_settings(nullptr).error(),
            prefix + "invalid type: null, expected struct UpdaterSettings");
}

}  // namespace
}  // namespace larkmoor::updater
