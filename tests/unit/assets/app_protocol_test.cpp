/*
 * Sends request URLs through answer_app_protocol against small in-memory bundles and checks the
 * whole response: status, header order, content type, body and the Content-Security-Policy. Most
 * lookups share one fixture store, while tests that need a special page or a broken asset build
 * their own. Policies are mostly compared after parsing, as ordered source lists, because the
 * order of configured sources, nonces and hashes is part of what is expected. A counting entropy
 * source makes nonces predictable; the freshness test leaves it out to get differing ones.
 */
#include "assets/app_protocol.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/content_security_policy.hpp"
#include "fixture_store.hpp"
#include "hash_source.hpp"

namespace larkmoor {
namespace {

using testing::CountingEntropy;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FixtureStore;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kOrigin = "https://larkmoor.example";
// Of these directives only script-src and style-src gain sources in the tests below; the others
// are there to show that they pass through as configured.
constexpr std::string_view kPolicy =
    "default-src 'self' shell:; script-src 'self'; style-src 'self' https://fonts.example; "
    "img-src 'self' data:; object-src 'none'";

// The entry page's inline scripts, exactly as stored: a data block, a classic script, a module.
constexpr std::string_view kJsonLd = "\n{\"@type\": \"SoftwareApplication\"}\n";
constexpr std::string_view kBootstrap = "document.documentElement.dataset.theme = \"dark\";";
constexpr std::string_view kLoader = "\n  import { start } from \"/app.js\";\n  start();\n";

// Built from the same constants that the policy test hashes. A source hash covers the exact text
// between the tags, so the newlines at the edges of the data block and the module count. The
// script with a src has no inline text and adds no hash of its own.
std::string entry_page() {
  return "<!doctype html><html><head><title>Entry</title>\n<script type=\"application/ld+json\">" +
         std::string(kJsonLd) + "</script>\n<script>" + std::string(kBootstrap) +
         "</script>\n<script src=\"/app.js\"></script>\n</head><body><h1>Entry</h1>\n<script "
         "type=\"module\">" +
         std::string(kLoader) + "</script></body></html>\n";
}

const std::string kCasePage =
    "<!doctype html><title>Case</title><style nonce=\"__SHELL_STYLE_NONCE__\">h1 { color: teal; "
    "}</style><h1>Case</h1>";

// Several entries exist for one lookup rule: /both.html and /both/index.html compete for the path
// /both, and the space in the PDF's name needs percent-decoding. The PNG body passes its length of
// 16 because it contains zero bytes; without it the string would end after the first 8.
std::vector<assetgen::BundleFile> bundle_files() {
  return {
      {"/index.html", entry_page()},
      {"/app.js", "export function start() {}\n"},
      {"/lazy/module.js", "export const answer = 42;\n"},
      {"/guide.html", "<!doctype html><title>Guide</title><p>guide"},
      {"/both.html", "<!doctype html><title>Both</title><p>page"},
      {"/both/index.html", "<!doctype html><title>Both index</title><p>index"},
      {"/docs/index.html", "<!doctype html><title>Docs</title><p>docs"},
      {"/case.html", kCasePage},
      {"/robots.txt", "User-agent: *\nDisallow: /app/\n"},
      {"/logo.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/sitemap.xml", "<?xml version=\"1.0\"?><urlset/>"},
      {"/site.webmanifest", "{\"name\": \"Larkmoor\"}\n"},
      {"/styles/main.css", "body { margin: 0; }\n"},
      {"/image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"/files/annual report.pdf", "%PDF-1.4\n%%EOF\n"},
  };
}

// Built on the first call and then shared, so tests must treat it as read-only. The first call
// comes from a running test, when kCasePage, which the bundle copies, has already been
// initialised.
const FixtureStore& fixture() {
  static const FixtureStore store(bundle_files());
  return store;
}

// Gives the first header with exactly this name, case included. An absent header is nullopt, which
// callers can tell from one with an empty value.
std::optional<std::string> header(const platform::SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) {
      return value;
    }
  }
  return std::nullopt;
}

using Files = std::vector<assetgen::BundleFile>;

AppProtocolConfig with_policy(std::string_view policy = kPolicy) {
  AppProtocolConfig config;
  config.content_security_policy = std::string(policy);
  return config;
}

// Each call starts a new counting source, so the nonces of one response do not depend on requests
// made before it.
platform::SchemeResponse answer(std::string_view url, const AppProtocolConfig& config = with_policy()) {
  CountingEntropy entropy;
  return answer_app_protocol(fixture().store(), config, url, kOrigin, entropy);
}

// A missing policy and a missing directive both come back as an empty list, so a test that cares
// about the difference has to look at the header itself.
std::vector<std::string> sources_of(const platform::SchemeResponse& response, std::string_view directive) {
  const auto policy = header(response, "Content-Security-Policy");
  if (!policy) {
    return {};
  }
  const ContentSecurityPolicy parsed = ContentSecurityPolicy::parse(*policy);
  const CspDirective* found = parsed.find(directive);
  return found == nullptr ? std::vector<std::string>{} : found->sources;
}

TEST(AnswerAppProtocol, ServesTheAssetEachRequestPathResolvesTo) {
  struct Case {
    std::string_view url;
    std::string_view served_key;
    std::string_view content_type;
  };
  // Query and fragment play no part in the lookup, and extra slashes at either end are ignored.
  // "/%2Fapp.js" decodes to "//app.js" and so finds /app.js as well. Keys stay case-sensitive:
  // "/App.js" matches nothing and gets the entry page with status 200, not an error.
  const Case cases[] = {
      {"shell://localhost", "/index.html", "text/html"},
      {"shell://localhost/", "/index.html", "text/html"},
      {"shell://localhost/index.html", "/index.html", "text/html"},
      {"shell://localhost/app.js?v=0.1.0", "/app.js", "text/javascript"},
      {"shell://localhost/app.js#section", "/app.js", "text/javascript"},
      {"shell://localhost/app.js?a#b?c", "/app.js", "text/javascript"},
      {"shell://localhost/app.js/", "/app.js", "text/javascript"},
      {"shell://localhost//app.js", "/app.js", "text/javascript"},
      {"shell://localhost/%2Fapp.js", "/app.js", "text/javascript"},
      {"shell://localhost/lazy/module.js", "/lazy/module.js", "text/javascript"},
      // unknown paths get the entry page, typed by its content although the path says CSS
      {"shell://localhost/no/such/page", "/index.html", "text/html"},
      {"shell://localhost/unknown.css", "/index.html", "text/html"},
      {"shell://localhost/App.js", "/index.html", "text/html"},
      // "<path>.html" comes before "<path>/index.html"
      {"shell://localhost/guide", "/guide.html", "text/html"},
      {"shell://localhost/guide/", "/guide.html", "text/html"},
      {"shell://localhost/both", "/both.html", "text/html"},
      {"shell://localhost/docs", "/docs/index.html", "text/html"},
      {"shell://localhost/docs/", "/docs/index.html", "text/html"},
      // anything not beginning with the app origin asks for the entry page
      {"shell://elsewhere/app.js", "/index.html", "text/html"},
      {"https://localhost/app.js", "/index.html", "text/html"},
      {"SHELL://localhost/app.js", "/index.html", "text/html"},
      {"shell://localhost.example/app.js", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      // types: the detector first, the extension table otherwise, never the detector for SVG
      {"shell://localhost/robots.txt", "/robots.txt", "text/plain"},
      {"shell://localhost/logo.svg", "/logo.svg", "image/svg+xml"},
      {"shell://localhost/sitemap.xml", "/sitemap.xml", "text/xml"},
      {"shell://localhost/site.webmanifest", "/site.webmanifest", "text/html"},
      {"shell://localhost/styles/main.css", "/styles/main.css", "text/css"},
      {"shell://localhost/image.png", "/image.png", "image/png"},
      {"shell://localhost/files/annual%20report.pdf", "/files/annual report.pdf", "application/pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const platform::SchemeResponse response = answer(c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.reason, "OK");
    ASSERT_FALSE(response.headers.empty());
    EXPECT_EQ(response.headers.front(),
              (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", kOrigin}));
    EXPECT_EQ(header(response, "Content-Type"), c.content_type);
    // The policy goes by the served key and not by the content type: /site.webmanifest is typed
    // text/html here, yet is expected without a policy.
    EXPECT_EQ(header(response, "Content-Security-Policy").has_value(), c.served_key.ends_with(".html"));
    // Comparing with the stored text works because no page in this table contains a nonce token;
    // /case.html, which has one, is tested separately.
    EXPECT_EQ(response.body, fixture().store().get(c.served_key));
  }
}

TEST(AnswerAppProtocol, EntryPagePolicyAdmitsSelfThenScriptAssetsThenThePagesOwnScripts) {
  const platform::SchemeResponse response = answer("shell://localhost/");
  std::vector<std::string> expected = {"'self'"};
  // The order matters, since the lists are compared element by element: first the script assets in
  // key order, then the inline scripts in the order they stand in the page.
  for (std::string_view script : {"/app.js", "/lazy/module.js"}) {
    expected.push_back(assetgen::sha256_hash_source(*fixture().store().get(script)));
  }
  for (std::string_view inline_text : {kJsonLd, kBootstrap, kLoader}) {
    expected.push_back(assetgen::sha256_hash_source(inline_text));
  }
  EXPECT_THAT(sources_of(response, "script-src"), ElementsAreArray(expected));
  // The page has no inline style, so style-src and every other directive stay as configured.
  const ContentSecurityPolicy configured = ContentSecurityPolicy::parse(kPolicy);
  const ContentSecurityPolicy served =
      ContentSecurityPolicy::parse(*header(response, "Content-Security-Policy"));
  // Equal counts rule out an added directive; the loop then compares each configured one except
  // script-src, which was checked in full above.
  ASSERT_EQ(served.directives().size(), configured.directives().size());
  for (const CspDirective& directive : configured.directives()) {
    if (directive.name != "script-src") {
      EXPECT_EQ(*served.find(directive.name), directive);
    }
  }
}

// The case page loads no script at all, yet its policy lists both .js files of the bundle: the
// global hashes go to every page, while inline hashes belong to one page.
TEST(AnswerAppProtocol, PageWithoutInlineScriptsGetsSelfAndTheScriptAssetsOnly) {
  const std::vector<std::string> sources = sources_of(answer("shell://localhost/case"), "script-src");
  ASSERT_EQ(sources.size(), 3U);
  EXPECT_EQ(sources[0], "'self'");
  EXPECT_EQ(sources[1], fixture().store().global_hashes()[0].text);
  EXPECT_EQ(sources[2], fixture().store().global_hashes()[1].text);
}

TEST(AnswerAppProtocol, StyleNonceIsFreshPerResponseAndMatchesTheElement) {
  std::vector<std::string> nonces;
  for (int request = 0; request < 2; ++request) {
    // No entropy source is passed, so the default one is used. With a new CountingEntropy per
    // request both responses would carry the same nonce and the last check would fail.
    const platform::SchemeResponse response =
        answer_app_protocol(fixture().store(), with_policy(), "shell://localhost/case.html", kOrigin);
    const std::vector<std::string> style = sources_of(response, "style-src");
    // Two configured sources plus the nonce. The inline style is admitted by its nonce alone; a
    // hash for it would make a fourth source.
    ASSERT_EQ(style.size(), 3U);
    EXPECT_EQ(style[0], "'self'");
    EXPECT_EQ(style[1], "https://fonts.example");
    ASSERT_THAT(style[2], StartsWith("'nonce-"));
    // Cuts off the 7 characters of "'nonce-" in front and the closing quote: for "'nonce-1'", of 9
    // characters, this is substr(7, 1), giving "1".
    const std::string nonce = style[2].substr(7, style[2].size() - 8);
    EXPECT_THAT(response.body, HasSubstr("<style nonce=\"" + nonce + "\">"));
    EXPECT_THAT(response.body, Not(HasSubstr("__SHELL_STYLE_NONCE__")));
    nonces.push_back(nonce);
  }
  EXPECT_NE(nonces[0], nonces[1]);
}

TEST(AnswerAppProtocol, NonceTokensAreReplacedLeftToRightAndListedBeforeTheHashes) {
  const FixtureStore store(Files{
      {"/index.html",
       "<script nonce=\"__SHELL_SCRIPT_NONCE__\" src=\"/a.js\"></script>"
       "<script nonce=\"__SHELL_SCRIPT_NONCE__\" src=\"/b.js\"></script>"
       "<style nonce=\"__SHELL_STYLE_NONCE__\"></style>"},
      {"/a.js", "1;"},
  });
  CountingEntropy entropy;
  const platform::SchemeResponse response =
      answer_app_protocol(store.store(), with_policy(), "shell://localhost/", kOrigin, entropy);
  // Each token draws its own nonce, even when two elements use the same token text, so the three
  // elements get 1, 2 and 3.
  EXPECT_EQ(response.body,
            "<script nonce=\"1\" src=\"/a.js\"></script><script nonce=\"2\" src=\"/b.js\"></script>"
            "<style nonce=\"3\"></style>");
  // Both script nonces are listed, but only one hash: /a.js is in the bundle and /b.js is not, so
  // the second script is admitted by its nonce alone.
  EXPECT_THAT(sources_of(response, "script-src"),
              ElementsAre("'self'", "'nonce-1'", "'nonce-2'", assetgen::sha256_hash_source("1;")));
  EXPECT_THAT(sources_of(response, "style-src"), ElementsAre("'self'", "https://fonts.example", "'nonce-3'"));
}

TEST(AnswerAppProtocol, ScriptSourcesAreAddedToWhatThePolicyConfigures) {
  const std::string hash = assetgen::sha256_hash_source("1;");
  struct Case {
    std::string_view policy;
    std::vector<std::string> script_src;
  };
  // Without a script-src one is created, starting with 'self'. An existing list keeps its order
  // and gets 'self' appended only if it lacks it, so the third case does not list it twice. When
  // the directive is repeated the later one counts, which is why 'none' is gone from the last
  // result.
  const Case cases[] = {
      {"default-src 'self'", {"'self'", hash}},
      {"script-src https://cdn.example", {"https://cdn.example", "'self'", hash}},
      {"script-src https://cdn.example 'self'", {"https://cdn.example", "'self'", hash}},
      {"script-src 'none'; script-src 'self' 'wasm-unsafe-eval'", {"'self'", "'wasm-unsafe-eval'", hash}},
  };
  const FixtureStore store(Files{{"/index.html", "<p>no inline scripts"}, {"/a.js", "1;"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    const platform::SchemeResponse response = answer_app_protocol(
        store.store(), with_policy(c.policy), "shell://localhost/", kOrigin, CountingEntropy{});
    EXPECT_EQ(sources_of(response, "script-src"), c.script_src);
  }
}

// With no script asset, inline script or nonce token there is nothing to add, so no script-src is
// created and not even 'self' appears. The text is still rewritten from its parsed form, which
// drops the doubled space and the trailing semicolon.
TEST(AnswerAppProtocol, PageWithNothingToAdmitKeepsThePolicyAsConfigured) {
  const FixtureStore store(Files{{"/index.html", "<p>static"}, {"/style.css", "p {}"}});
  const platform::SchemeResponse response =
      answer_app_protocol(store.store(), with_policy("default-src 'self';  img-src data: ; "),
                          "shell://localhost/", kOrigin, CountingEntropy{});
  EXPECT_EQ(header(response, "Content-Security-Policy"), "default-src 'self'; img-src data:");
}

TEST(AnswerAppProtocol, SwitchedOffDirectivesKeepTheirSourcesAndTheirTokens) {
  const FixtureStore store(Files{
      {"/index.html",
       "<script nonce=\"__SHELL_SCRIPT_NONCE__\"></script><style nonce=\"__SHELL_STYLE_NONCE__\"></style>"},
  });
  AppProtocolConfig only_style = with_policy();
  // Header and body have to agree: a directive that may not be changed cannot list a nonce, so its
  // tokens stay in the page as they are. Here that holds for style-src, while script-src is still
  // extended.
  only_style.policy_modification_disabled_for = {"style-src"};
  AppProtocolConfig all = with_policy();
  all.policy_modification_disabled = true;

  const platform::SchemeResponse partly =
      answer_app_protocol(store.store(), only_style, "shell://localhost/", kOrigin, CountingEntropy{});
  EXPECT_THAT(sources_of(partly, "script-src"),
              ElementsAre("'self'", "'nonce-1'", assetgen::sha256_hash_source("")));
  EXPECT_THAT(sources_of(partly, "style-src"), ElementsAre("'self'", "https://fonts.example"));
  EXPECT_THAT(partly.body, HasSubstr("<style nonce=\"__SHELL_STYLE_NONCE__\">"));

  const platform::SchemeResponse untouched =
      answer_app_protocol(store.store(), all, "shell://localhost/", kOrigin, CountingEntropy{});
  EXPECT_EQ(header(untouched, "Content-Security-Policy"), std::string(kPolicy));
  EXPECT_EQ(untouched.body, store.store().get("/index.html"));
}

// The page's style token must survive too: the body is compared with kCasePage as stored, token
// included, because without a policy there is nowhere to list a nonce.
TEST(AnswerAppProtocol, WithoutAPolicyPagesGoOutUnchanged) {
  const platform::SchemeResponse response = answer("shell://localhost/case", AppProtocolConfig{});
  EXPECT_FALSE(header(response, "Content-Security-Policy").has_value());
  EXPECT_EQ(response.body, kCasePage);
  EXPECT_EQ(header(response, "Content-Type"), "text/html");
}

TEST(AnswerAppProtocol, AdditionalHeadersFollowTheOriginHeader) {
  AppProtocolConfig config = with_policy();
  config.additional_headers = {{"Cross-Origin-Opener-Policy", "same-origin"}};
  const platform::SchemeResponse response = answer("shell://localhost/robots.txt", config);
  // Exactly three because robots.txt is not HTML and so gets no policy header. Configured headers
  // come between the origin header and the content type.
  ASSERT_EQ(response.headers.size(), 3U);
  EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(response.headers[1],
            (std::pair<std::string, std::string>{"Cross-Origin-Opener-Policy", "same-origin"}));
  EXPECT_EQ(response.headers[2].first, "Content-Type");
}

TEST(AnswerAppProtocol, HtmlWithInvalidUtf8IsServedWithReplacementCharacters) {
  // The byte E9 opens a three-byte UTF-8 sequence, but "<" follows, so it is invalid and becomes
  // U+FFFD, encoded as EF BF BD. This happens only when a policy makes the page go through text
  // processing; without one the stored bytes are sent unchanged.
  const FixtureStore store(Files{{"/index.html", "<p>caf\xE9</p>"}});
  const platform::SchemeResponse with =
      answer_app_protocol(store.store(), with_policy(), "shell://localhost/", kOrigin);
  EXPECT_EQ(with.body, "<p>caf\xEF\xBF\xBD</p>");
  const platform::SchemeResponse without =
      answer_app_protocol(store.store(), {}, "shell://localhost/", kOrigin);
  EXPECT_EQ(without.body, "<p>caf\xE9</p>");
}

TEST(AnswerAppProtocol, FailuresAreAnsweredWith500AndTheirText) {
  const FixtureStore no_entry(Files{{"/app.js", "1;"}});
  struct Case {
    const AssetStore& store;
    std::string_view url;
    std::string_view body;
  };
  // The bundle has no /index.html, so the usual fallback for unknown paths fails as well. The
  // message names the requested path, decoded and without query or outer slashes: "/a%20b?q" gives
  // "a b". The bare root is reported as index.html, and the invalid byte from "%FF" as U+FFFD.
  const Case cases[] = {
      {no_entry.store(), "shell://localhost/missing/", "asset not found: missing"},
      {no_entry.store(), "shell://localhost/a%20b?q", "asset not found: a b"},
      {no_entry.store(), "shell://localhost/%FF", "asset not found: \xEF\xBF\xBD"},
      {no_entry.store(), "shell://localhost/", "asset not found: index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const platform::SchemeResponse response = answer_app_protocol(c.store, with_policy(), c.url, kOrigin);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    // Failures carry the origin header too; without it a page from that origin could not read the
    // error text across origins.
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin);
  }
}

TEST(AnswerAppProtocol, FailingEntropySourceFailsTheHtmlResponseOnly) {
  const FixtureStore store(
      Files{{"/index.html", "<style nonce=\"__SHELL_STYLE_NONCE__\"></style>"}, {"/a.js", "1;"}});
  // Fails on every call, so any response that needs a nonce fails with this message as its body.
  // The script below needs none and is still served.
  const EntropySource broken = [](std::span<std::byte>) -> Result<> {
    return fail(ErrorCode::kUnavailable, "getrandom: no entropy");
  };
  const platform::SchemeResponse page =
      answer_app_protocol(store.store(), with_policy(), "shell://localhost/", kOrigin, broken);
  EXPECT_EQ(page.status, 500);
  EXPECT_EQ(page.body, "getrandom: no entropy");
  EXPECT_EQ(header(page, "Access-Control-Allow-Origin"), kOrigin);
  const platform::SchemeResponse script =
      answer_app_protocol(store.store(), with_policy(), "shell://localhost/a.js", kOrigin, broken);
  EXPECT_EQ(script.status, 200);
}

TEST(AnswerAppProtocol, BodyThatFailsToDecompressFallsThroughToTheNextKey) {
  const std::string guide = "<p>guide";
  const auto compressed = assetgen::brotli_compress(guide);
  ASSERT_TRUE(compressed.has_value());
  const std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0xFF};
  // For the path "/guide" the exact key is tried before "/guide.html". Its four bytes are not a
  // valid Brotli stream, so the lookup must treat the entry as absent and move on instead of
  // answering with an error.
  const StoredAsset assets[] = {
      {"/guide", garbage, 8},
      {"/guide.html", *compressed, guide.size()},
  };
  const AssetStore store(AssetStoreContents{assets, {}, {}});
  const platform::SchemeResponse response =
      answer_app_protocol(store, {}, "shell://localhost/guide", kOrigin);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, guide);
}

}  // namespace
}  // namespace larkmoor
