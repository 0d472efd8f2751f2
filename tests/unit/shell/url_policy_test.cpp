/*
 * Tests the URL rules from the smallest piece upwards: path allowlist, desktop URL check, product
 * page test, then the mapping of incoming links to https targets. The tables build their URLs from
 * SERVICE_HOST, so they follow the configured host, while the paths assume the shipped allowlist
 * unless a list is passed in. The final test takes generated links and a corpus directory and
 * checks one property instead of fixed answers: whatever target comes out must parse again to an
 * allowlisted page of the service host.
 */
#include "shell/url_policy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace larkmoor {
namespace {

using ::testing::HasSubstr;

const std::string kHost(SERVICE_HOST);

std::string on_service_host(std::string_view rest) {
  return "https://" + kHost + std::string(rest);
}

std::string upper_cased(std::string text) {
  // The parameter is unsigned char because std::toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

TEST(IsAllowlistedPath, ShippedListAdmitsDirectoriesTheirBareNamesAndPlainPrefixes) {
  struct Case {
    const char* path;
    bool allowed;
  };
  // Two kinds of entry show here. A directory entry admits its bare name and what lies below it,
  // so "/owner-portal/settings" passes and "/owner-portalx" does not. A plain prefix admits any
  // continuation, so "/signinx" passes. Matching is case-sensitive, starts at the first character
  // and decodes nothing, which is why "/%61pp/" is refused.
  const Case cases[] = {
      {"/app", true},
      {"/app/", true},
      {"/app/x", true},
      {"/app/x/y?z", true},
      {"/owner-portal", true},
      {"/owner-portal/settings", true},
      {"/portal-select", true},
      {"/portal-selection", true},
      {"/signin", true},
      {"/signinx", true},
      {"/signin-help", true},
      {"/signup/partner", true},
      {"/apps", false},
      {"/application", false},
      {"/App", false},
      {"/", false},
      {"", false},
      {"/owner-portalx", false},
      {"app/", false},
      {"/%61pp/", false},
      {"//app/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_allowlisted_path(c.path), c.allowed) << c.path;
  }
}

TEST(IsAllowlistedPath, EntriesAreTrimmedOfUnicodeWhiteSpaceAndEmptyOnesSkipped) {
  // Split at the commas and trimmed, this leaves "/a/" and "/b"; the pieces holding only a tab,
  // U+2028 or nothing are skipped. "/b" has no trailing slash, so it is a plain prefix and admits
  // "/bee".
  const std::string_view list = " /a/ ,, \t ,\u00a0/b\u3000,\u2028";
  EXPECT_TRUE(is_allowlisted_path("/a", list));
  EXPECT_TRUE(is_allowlisted_path("/a/x", list));
  EXPECT_TRUE(is_allowlisted_path("/bee", list));
  // An empty entry would admit every path if it were not skipped.
  EXPECT_FALSE(is_allowlisted_path("/c", list));
  EXPECT_FALSE(is_allowlisted_path("/c", ""));
  // Both entries trim to nothing, so even an empty path finds no match.
  EXPECT_FALSE(is_allowlisted_path("", " , "));
}

// For the entry "/deep//" the bare name is "/deep", while the prefix keeps both slashes. "/deep/"
// is therefore neither equal to the name nor long enough for the prefix, but "/deep//x" begins
// with it.
TEST(IsAllowlistedPath, EveryTrailingSlashIsDroppedForTheBareNameMatch) {
  EXPECT_TRUE(is_allowlisted_path("/deep", "/deep//"));
  EXPECT_FALSE(is_allowlisted_path("/deep/", "/deep//"));
  EXPECT_TRUE(is_allowlisted_path("/deep//x", "/deep//"));
}

TEST(CheckDesktopUrl, AcceptsConfiguredShapes) {
  // Port and user information do not matter to this check, whereas is_product_page refuses both.
  // White space around the text and upper case in scheme or host vanish in parsing, so the
  // serialized host still equals kHost.
  const std::string accepted[] = {
      on_service_host("/app"),
      on_service_host("/app?panel=pelto"),
      "https://" + upper_cased(kHost) + "/app",
      "HTTPS://" + kHost + "/signin#x",
      on_service_host(":8443/owner-portal/settings"),
      "https://user:secret@" + kHost + "/app/",
      "  " + on_service_host("/app") + "\n",
  };
  for (const std::string& text : accepted) {
    const auto checked = check_desktop_url(text);
    ASSERT_TRUE(checked.has_value()) << text << ": " << checked.error().describe();
    EXPECT_EQ(checked->host_serialized(), kHost);
  }
}

TEST(CheckDesktopUrl, RefusesInTheOrderParseSchemeHostPath) {
  struct Case {
    std::string text;
    DesktopUrlFault fault;
    const char* message;
    const char* detail_part;
  };
  // The first failing test decides the fault, so a URL with several faults reports the earliest.
  // The host must match as a whole: the service host followed by ".evil.example" is refused
  // although it begins correctly. An empty detail_part matches any detail.
  const Case cases[] = {
      {"no url at all", DesktopUrlFault::kUnparsable, "valid configured desktop URL", ""},
      {"https://[::1/app", DesktopUrlFault::kUnparsable, "valid configured desktop URL", ""},
      {"http://" + kHost + "/app", DesktopUrlFault::kNotHttps, "desktop URL must use https",
       "found scheme \"http\", expected \"https\""},
      // The scheme test comes first even when the host and path are wrong too.
      {"http://elsewhere.example/", DesktopUrlFault::kNotHttps, "desktop URL must use https", "\"http\""},
      {"larkmoor://app", DesktopUrlFault::kNotHttps, "desktop URL must use https", "\"larkmoor\""},
      {"https://elsewhere.example/app", DesktopUrlFault::kWrongHost,
       "desktop URL must stay on the configured host", "found host \"elsewhere.example\""},
      {"https://" + kHost + ".evil.example/app", DesktopUrlFault::kWrongHost,
       "desktop URL must stay on the configured host", ""},
      {"https://127.0.0.2/app", DesktopUrlFault::kWrongHost, "desktop URL must stay on the configured host",
       "found host \"127.0.0.2\""},
      {on_service_host("/"), DesktopUrlFault::kPathNotAllowlisted, "desktop URL path must be allowlisted",
       "\"/\""},
      {on_service_host("/apps"), DesktopUrlFault::kPathNotAllowlisted, "desktop URL path must be allowlisted",
       "\"/apps\""},
      // Dot segments are removed before the test, so they cannot climb out of an allowed area.
      {on_service_host("/app/../admin"), DesktopUrlFault::kPathNotAllowlisted,
       "desktop URL path must be allowlisted", "\"/admin\""},
  };
  for (const Case& c : cases) {
    const auto checked = check_desktop_url(c.text);
    ASSERT_FALSE(checked.has_value()) << c.text;
    EXPECT_EQ(checked.error().fault, c.fault) << c.text;
    EXPECT_EQ(checked.error().message, c.message) << c.text;
    EXPECT_THAT(checked.error().detail, HasSubstr(c.detail_part)) << c.text;
  }
}

TEST(CheckDesktopUrl, UnparsableTextCarriesTheParsersDescription) {
  // A space is forbidden in a host, so parsing fails and the detail is the parser's own text; the
  // test needs it to be present but does not fix its wording.
  const auto checked = check_desktop_url("https://exa mple/app");
  ASSERT_FALSE(checked.has_value());
  EXPECT_FALSE(checked.error().detail.empty());
  EXPECT_EQ(checked.error().describe(), "valid configured desktop URL: " + checked.error().detail);
}

TEST(ValidateDesktopUrlDeathTest, RefusalStopsWithMessageFoundAndExpectedOnStandardError) {
  // EXPECT_EXIT runs the statement in a child process, so ending the program does not end the test
  // run. The expected text is a regular expression searched for in standard error.
  EXPECT_EXIT(validate_desktop_url("http://" + kHost + "/app"), ::testing::ExitedWithCode(1),
              "larkmoor: desktop URL must use https: found scheme \"http\", expected \"https\"");
  EXPECT_EXIT(validate_desktop_url("https://elsewhere.example/app"), ::testing::ExitedWithCode(1),
              "desktop URL must stay on the configured host: found host \"elsewhere.example\", expected \"" +
                  kHost + "\"");
  EXPECT_EXIT(validate_desktop_url("::"), ::testing::ExitedWithCode(1),
              "larkmoor: valid configured desktop URL: ");
}

TEST(ValidateDesktopUrl, ReturnsTheParsedUrlWhenAccepted) {
  // The path comes back without the query, and the query without its question mark.
  const url::Url parsed = validate_desktop_url(on_service_host("/app?panel=pelto"));
  EXPECT_EQ(parsed.path_serialized(), "/app");
  EXPECT_EQ(parsed.query(), "panel=pelto");
}

TEST(ConfiguredUrls, PassTheirOwnStartUpTest) {
  EXPECT_TRUE(check_desktop_url(MAIN_URL).has_value());
  EXPECT_TRUE(check_desktop_url(PANEL_URL).has_value());
}

TEST(IsProductPage, AdmitsTheProductsOwnOriginAndAllowlistedPathsOnly) {
  // The table expects ":443" to be accepted and ":8443" to be refused, which is right only if both
  // configured URLs use the default https port. This stops the test with a clear message if the
  // configuration changes.
  for (const std::string_view configured : {MAIN_URL, PANEL_URL}) {
    ASSERT_EQ(url::parse(configured)->port(), std::nullopt)
        << "the cases take the default port for the product's";
  }
  struct Case {
    std::string url;
    bool product;
  };
  // Stricter than check_desktop_url: another port, user information or an encoded slash or
  // backslash in the path is enough for a refusal, even under "/app".
  const Case cases[] = {
      {std::string(MAIN_URL), true},
      {std::string(PANEL_URL), true},
      {on_service_host("/app/x?tab=2#top"), true},
      {on_service_host("/signin"), true},
      {"HTTPS://" + upper_cased(kHost) + "/app", true},
      {"https://" + kHost + ":443/app", true},  // the default port is no port
      // Another port of the service host is another origin.
      {"https://" + kHost + ":8443/app", false},
      {"https://" + kHost + ":1/app/x", false},
      {"http://" + kHost + "/app", false},
      {"https://elsewhere.example/app", false},
      {"https://127.0.0.1/app", false},
      {"https://" + kHost + ".evil/app", false},
      {"https://user:pw@" + kHost + "/app", false},
      {"https://user@" + kHost + "/app", false},
      {on_service_host("/"), false},
      {on_service_host("/second"), false},
      {on_service_host("/app/..%2F..%2Fadmin"), false},
      {on_service_host("/app/..%5c..%5cadmin"), false},
      {"about:blank", false},
      {"shell://localhost/index.html", false},
      {"not a url", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_product_page(c.url), c.product) << c.url;
  }
}

TEST(ResolveIncomingLink, MapsProductLinksOntoTheServiceHost) {
  struct Case {
    std::string link;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"larkmoor://app", on_service_host("/app")},
      {"larkmoor://app/", on_service_host("/app/")},
      {"larkmoor://app/x?tab=2#top", on_service_host("/app/x?tab=2#top")},
      // An https query encodes the apostrophe, a larkmoor one does not: the target is the https form.
      {"larkmoor://app/x?q='1'", on_service_host("/app/x?q=%271%27")},
      {"larkmoor://signin", on_service_host("/signin")},
      {"larkmoor://owner-portal/settings", on_service_host("/owner-portal/settings")},
      // An empty query or fragment is still carried over; absent ones add nothing.
      {"larkmoor://app?", on_service_host("/app?")},
      {"larkmoor://app#", on_service_host("/app#")},
      {"larkmoor://app?#", on_service_host("/app?#")},
      // Port and user information of the link are dropped.
      {"larkmoor://user:pw@app:99/x", on_service_host("/app/x")},
      // The opaque host keeps its case, so the allowlist (case-sensitive) refuses it.
      {"larkmoor://APP/x", std::nullopt},
      {"larkmoor://elsewhere/app", std::nullopt},
      {"larkmoor:app", std::nullopt},
      {"larkmoor:///app", std::nullopt},
      {"larkmoor://apps", std::nullopt},
      {"LARKMOOR://app/x", on_service_host("/app/x")},
      {"larkmoor://app/../../admin", on_service_host("/app/admin")},
      {on_service_host("/signin?next=%2Fapp"), on_service_host("/signin?next=%2Fapp")},
      {"https://" + upper_cased(kHost) + "/app/x#f", on_service_host("/app/x#f")},
      {"https://u:p@" + kHost + ":444/app?", "https://u:p@" + kHost + ":444/app?"},
      {on_service_host("/"), std::nullopt},
      {on_service_host("/apps"), std::nullopt},
      {"http://" + kHost + "/app", std::nullopt},
      {"https://elsewhere.example/app", std::nullopt},
      {"mailto:someone@" + kHost, std::nullopt},
      {"not a link", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_incoming_link(c.link), c.target) << c.link;
  }
}

// Links that pass the allowlist as larkmoor: text but would leave it once the https target is parsed, or once
// a server decodes an encoded separator.
const std::string kHostileLinks[] = {
    "larkmoor://app/..\\..\\elsewhere?x=1",
    "larkmoor://app/x\\..\\../elsewhere",
    "larkmoor://app/..\\/..\\/elsewhere",
    "larkmoor://app\\..\\elsewhere",
    "larkmoor://app/..%5C..%5Celsewhere",
    "larkmoor://app/..%5c..%5celsewhere",
    "larkmoor://app/..%2F..%2Felsewhere",
    "larkmoor://app/..%2f..%2felsewhere",
    "larkmoor://app/x/..%2F..%5C..\\elsewhere",
    "https://" + kHost + "/app/..%2F..%2Felsewhere",
    "https://" + kHost + "/app/..%5C..%5Celsewhere",
};

// The https parser treats a backslash as a slash, and the larkmoor one does not.
// "/app/..\..\elsewhere" thus starts with "/app/" as text, yet would become "/elsewhere" as an
// https path. Encoded separators survive both parsers and would only act once decoded, so they are
// refused outright.
TEST(ResolveIncomingLink, RefusesLinksThatLeaveTheAllowlistOnceReparsed) {
  for (const std::string& link : kHostileLinks) {
    EXPECT_EQ(resolve_incoming_link(link), std::nullopt) << link;
  }
  // Dot segments the link resolves itself stay inside its own area.
  EXPECT_EQ(resolve_incoming_link("larkmoor://app/%2e%2e/%2E%2E/x"), on_service_host("/app/x"));
}

TEST(ResolveIncomingLink, EveryTargetReparsesToAnAllowlistedPageOfTheServiceHost) {
  // The hostile links go in as well, so that if one were ever accepted, its target would still
  // have to satisfy the property.
  std::vector<std::string> links(std::begin(kHostileLinks), std::end(kHostileLinks));
  // Allowed and refused areas are combined with dot segments, backslashes, encoded separators and
  // doubled slashes: 5 areas by 11 endings, each with and without a query and fragment, make 110
  // links.
  for (const std::string area : {"app", "signin", "owner-portal", "apps", "elsewhere"}) {
    for (const std::string rest :
         {"", "/", "/x", "/../y", "/%2e%2e/y", "/.%2E/y", "/a\\b", "/a%5Cb", "/a%2Fb", "/a//b", "/./x"}) {
      links.push_back("larkmoor://" + area + rest);
      links.push_back("larkmoor://" + area + rest + "?q#f");
    }
  }
  // Each corpus input as a whole link, and as what follows the scheme of either kind of link.
  std::size_t corpus_inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LARKMOOR_LINK_CORPUS)) {
    // Binary mode keeps the bytes of each input as they are, without newline translation.
    std::ifstream file(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    links.insert(links.end(),
                 {input, "larkmoor://" + input, "https://" + std::string(SERVICE_HOST) + "/" + input});
    ++corpus_inputs;
  }
  // An empty corpus directory would otherwise let the test pass on the generated links alone.
  ASSERT_GT(corpus_inputs, 0u) << "no corpus at " << LARKMOOR_LINK_CORPUS;
  for (const std::string& link : links) {
    const auto target = resolve_incoming_link(link);
    // A refusal satisfies the property, so only links that yield a target are examined further.
    if (!target) {
      continue;
    }
    const auto reparsed = url::parse(*target);
    ASSERT_TRUE(reparsed.has_value()) << link << " -> " << *target;
    EXPECT_EQ(reparsed->scheme(), "https") << link;
    EXPECT_EQ(reparsed->host_serialized(), SERVICE_HOST) << link;
    EXPECT_TRUE(is_allowlisted_path(reparsed->path_serialized())) << link << " -> " << *target;
    // Serializing the parsed target must give the same text back, so parsing it again later cannot
    // lead to a path other than the one checked here.
    EXPECT_EQ(reparsed->serialize(), *target) << link << ": the target is not in its canonical form";
  }
}

}  // namespace
}  // namespace larkmoor
