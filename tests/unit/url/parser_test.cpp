// The basic URL parser, through parse() and the serializer: small cases named after the behaviour they pin.
// (The web-platform-tests data run separately, in tests/conformance.)
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.hpp"

namespace larkmoor::url {
namespace {

// `href` is the full serialization, so one comparison covers every component of the URL.
struct ParseCase {
  std::string_view input;
  std::optional<std::string_view> href;  // std::nullopt: parsing fails
};

// Parses each input against `base` (none if empty) and compares the serialization.
void expect_hrefs(std::string_view base_text, std::initializer_list<ParseCase> cases) {
  // Declared outside the `if` because parse takes the base by pointer: the object has to live
  // until the last case has run.
  std::optional<Url> base;
  if (!base_text.empty()) {
    auto parsed_base = parse(base_text);
    // An unreadable base ends this helper before any case runs; the calling test still carries on
    // after the call.
    ASSERT_TRUE(parsed_base.has_value()) << base_text;
    base = std::move(*parsed_base);
  }
  for (const ParseCase& test : cases) {
    // PrintToString quotes the text and escapes control characters, which keeps inputs with tabs,
    // newlines or stray bytes readable in a failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(test.input)));
    const auto parsed = parse(test.input, base ? &*base : nullptr);
    if (!test.href) {
      // serialize() runs only if the expectation fails, that is, when there is a URL to serialize.
      EXPECT_FALSE(parsed.has_value()) << parsed->serialize();
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error().description;
    EXPECT_EQ(parsed->serialize(), *test.href);
  }
}

// A port is dropped when it is the default of that very scheme: 443 goes from https but stays on
// http. The comparison is by value, so "000080" counts as 80. A scheme without a default, such as
// "sc", keeps its port.
TEST(Parse, LowerCasesSchemeAndHostAndDropsTheDefaultPort) {
  expect_hrefs("", {
                       {"HTTPS://Example.COM:443/A", "https://example.com/A"},
                       {"http://h:80/", "http://h/"},
                       {"ws://h:80/", "ws://h/"},
                       {"wss://h:443/", "wss://h/"},
                       {"ftp://h:21/", "ftp://h/"},
                       {"http://h:443/", "http://h:443/"},
                       {"http://h:000080/", "http://h/"},  // leading zeros: still decimal 80
                       {"http://h:/", "http://h/"},        // an empty port is no port
                       {"sc://H:80/", "sc://H:80/"},       // no default port, host kept as written
                   });
}

// 65535 is the largest port. The 20-digit number has to be refused too, so the value must not wrap
// around while its digits are added up.
TEST(Parse, RefusesPortsThatAreNotSixteenBitNumbers) {
  expect_hrefs("", {{"http://h:65535/", "http://h:65535/"},
                    {"http://h:65536/", std::nullopt},
                    {"http://h:99999999999999999999/", std::nullopt},
                    {"http://h:1x/", std::nullopt},
                    {"http://h:-1/", std::nullopt}});
  // Digits that make too large a number and characters that are no digits are told apart in the
  // description.
  EXPECT_EQ(parse("http://h:65536/").error().description, "port out of range");
  EXPECT_EQ(parse("http://h:1x/").error().description, "invalid port");
}

TEST(Parse, RemovesDotSegmentsIncludingPercentEncodedDots) {
  expect_hrefs("", {
                       {"http://h/a/./b/../c", "http://h/a/c"},
                       {"http://h/a/%2E%2e/b", "http://h/b"},
                       {"http://h/a/.%2E/b", "http://h/b"},
                       {"http://h/a/%2e./b", "http://h/b"},
                       {"http://h/a/%2e/b", "http://h/a/b"},
                       {"http://h/a/..", "http://h/"},
                       {"http://h/a/.", "http://h/a/"},
                       {"http://h/../../x", "http://h/x"},
                       {"http://h/a/..%2f", "http://h/a/..%2f"},  // "..%2f" is not a dot segment
                       {"sc://h/a/../b", "sc://h/b"},
                       {"sc:/a/../b", "sc:/b"},
                   });
}

// In C++ source "\\\\" is two backslashes, so the first input is http:\\h\a\b. For "sc" a
// backslash is an ordinary path character and is not even percent-encoded.
TEST(Parse, TreatsBackslashAsSlashInSpecialUrlsOnly) {
  expect_hrefs("", {
                       {"http:\\\\h\\a\\b", "http://h/a/b"},
                       {"sc://h/a\\b", "sc://h/a\\b"},
                   });
}

TEST(Parse, StripsC0ControlAndSpaceAtTheEndsAndTabsAndNewlinesEverywhere) {
  expect_hrefs("", {
                       {" \x01\t http://h/\na\tb\r \x1F", "http://h/ab"},
                       {"ht\ntp://h/a b", "http://h/a%20b"},
                       {"\x7Fhttp://h/", std::nullopt},  // DEL is not stripped
                   });
}

// The first input puts similar characters in all three parts. A double quote is encoded in each of
// them, while ^ and the braces appear in the path alone. Invalid UTF-8 is replaced before
// encoding, so the single byte FF turns into the three bytes EF BF BD.
TEST(Parse, PercentEncodesEachComponentWithItsOwnSet) {
  expect_hrefs("", {
                       {"http://h/a b\"<>`{}^?q '\"#f `\"",
                        "http://h/a%20b%22%3C%3E%60%7B%7D%5E?q%20%27%22#f%20%60%22"},
                       {"sc://h/p?'", "sc://h/p?'"},            // only special URLs encode ' in the query
                       {"http://h/%zz%41", "http://h/%zz%41"},  // existing escapes are left as written
                       {"http://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://h/%C3%A9?%C3%A9#%C3%A9"},
                       {"http://h/\xFF", "http://h/%EF%BF%BD"},  // invalid UTF-8 is U+FFFD
                   });
}

// In "a:b:c@h" the user is "a" and the password "b:c", whose colon is written as %3A so that it
// cannot be taken for the separator on the next parse. In "a@b@h" the host starts after the last
// @, so the earlier one is encoded. Credentials that are both empty disappear, but a password
// without a user stays.
TEST(Parse, SplitsUserinfoAtTheFirstColonAndTheLastAtSign) {
  expect_hrefs("", {
                       {"http://a:b:c@h/", "http://a:b%3Ac@h/"},
                       {"http://a@b@h/", "http://a%40b@h/"},
                       {"http://:@h/", "http://h/"},
                       {"http://:p@h/", "http://:p@h/"},
                       {"http://u\xC3\xA9 @h/", "http://u%C3%A9%20@h/"},
                       {"http://u@/x", std::nullopt},
                       {"http://u@:1/", std::nullopt},
                   });
  EXPECT_EQ(parse("http://u@/x").error().description, "missing host");
}

// How much of the base survives depends on where the input starts. A path keeps credentials, host
// and port; "//other" replaces all three; "?x" keeps the path as well. Empty input keeps the query
// too but drops the fragment. "c" replaces the last segment, b, so the result is /a/c.
TEST(Parse, ResolvesRelativeInputAgainstTheBase) {
  expect_hrefs("http://u:p@h:81/a/b?q#f", {
                                              {"c", "http://u:p@h:81/a/c"},
                                              {"/c", "http://u:p@h:81/c"},
                                              {"//other/c", "http://other/c"},
                                              {"\\\\other\\c", "http://other/c"},
                                              {"?x", "http://u:p@h:81/a/b?x"},
                                              {"#x", "http://u:p@h:81/a/b?q#x"},
                                              {"", "http://u:p@h:81/a/b?q"},
                                              {"../../../c", "http://u:p@h:81/c"},
                                              {"http:c", "http://u:p@h:81/a/c"},  // same scheme: relative
                                              {"https:c", "https://c/"},          // other scheme: absolute
                                              {"sc:c", "sc:c"},
                                          });
  expect_hrefs("sc://h/a/b", {{"c", "sc://h/a/c"}, {"//g", "sc://g"}, {"/c/./d", "sc://h/c/d"}});
}

// Covers the two ways of having nothing to resolve against: no base at all, and a base whose path
// is opaque. "1http" is no scheme because a scheme starts with a letter, so that input counts as
// relative and fails for want of a base.
TEST(Parse, NeedsASchemeOrAHierarchicalBase) {
  expect_hrefs("", {{"example", std::nullopt}, {"//h/p", std::nullopt}, {"1http://h/", std::nullopt}});
  EXPECT_EQ(parse("example").error().description, "missing scheme");
  expect_hrefs("mailto:a@b?q", {
                                   {"#x", "mailto:a@b?q#x"},  // only a fragment can go on an opaque path
                                   {"x", std::nullopt},
                                   {"?x", std::nullopt},
                               });
}

// Of the two spaces in "sc:a  ?x" just the last, the one right before the '?', is encoded. That is
// enough to keep it from becoming a trailing space that a later parse would strip if the query
// were removed. Control and non-ASCII characters are encoded, but quotes and angle brackets are
// not.
TEST(Parse, KeepsOpaquePathsAsWrittenExceptSpacesBeforeQueryOrFragment) {
  expect_hrefs("", {
                       {"mailto:A b@c?x", "mailto:A b@c?x"},
                       {"sc:a  ?x", "sc:a %20?x"},
                       {"sc:a #x", "sc:a%20#x"},
                       {"sc:a ", "sc:a"},  // trailing spaces are stripped before parsing
                       {"sc:\xC3\xA9\x01\x7F", "sc:%C3%A9%01%7F"},
                       {"javascript:alert(\"<x>\")", "javascript:alert(\"<x>\")"},
                   });
}

TEST(Parse, AppliesTheWindowsDriveLetterQuirksOfFileUrls) {
  expect_hrefs("", {
                       {"file:///C|/x", "file:///C:/x"},
                       {"file://C:/x", "file:///C:/x"},  // a drive letter is no host
                       {"file:c:\\x", "file:///c:/x"},
                       {"file:///C:/../..", "file:///C:/"},  // ".." never removes the drive letter
                       {"file:///C/../x", "file:///x"},
                       {"file:///a/C:", "file:///a/C:"},  // only the first segment
                   });
  expect_hrefs("file:///C:/dir/file", {
                                          {"..", "file:///C:/"},
                                          {"/x", "file:///C:/x"},  // the base's drive letter is kept
                                          {"/D:/x", "file:///D:/x"},
                                          {"D|", "file:///D:"},
                                          {"x", "file:///C:/dir/x"},
                                      });
}

// The comparison with localhost comes after host parsing, which is why capitals and the escape %61
// for 'a' make no difference. Other hosts are kept.
TEST(Parse, GivesFileUrlsAHostOnlyWhenNotLocalhost) {
  expect_hrefs("", {
                       {"file:/x", "file:///x"},
                       {"file://localhost/x", "file:///x"},
                       {"file://LOCALHOST/x", "file:///x"},
                       {"file://loc%61lhost/x", "file:///x"},
                       {"file://server/share", "file://server/share"},
                       {"file://server:80/", std::nullopt},  // file URLs have no port
                       {"file://[::1]/x", "file://[::1]/x"},
                   });
  // Relative input keeps the base's host even when it starts with a single slash, so "/c" still
  // refers to the same server.
  expect_hrefs("file://server/a/b",
               {{"c", "file://server/a/c"}, {"/c", "file://server/c"}, {"?q", "file://server/a/b?q"}});
}

// Without a host, a path of "//p" written straight after "sc:" would be read back as host p, so
// the serializer puts "/." in front. In the second case ".." removes "path" and leaves a path that
// starts with an empty segment, "//not-a-host/", which needs the same treatment.
TEST(Parse, KeepsPathsOfHostlessNonSpecialUrlsFromLookingLikeAnAuthority) {
  expect_hrefs("", {
                       {"sc:/.//p", "sc:/.//p"},
                       {"web+demo:/path/..//not-a-host/", "web+demo:/.//not-a-host/"},
                       {"sc://h//p", "sc://h//p"},  // with a host there is nothing to protect
                   });
}

// For https the number of slashes after the colon does not matter, from none to four here, and
// what follows them is the host. "sc" takes its two slashes literally, so nothing after them means
// an empty host, which is allowed there.
TEST(Parse, RequiresAHostForSpecialSchemesExceptFile) {
  expect_hrefs("", {
                       {"http://", std::nullopt},
                       {"http:///", std::nullopt},
                       {"http://?x", std::nullopt},
                       {"https:////h", "https://h/"},  // extra slashes are skipped
                       {"https:h", "https://h/"},
                       {"sc://", "sc://"},
                       {"sc://?x", "sc://?x"},
                   });
}

// The host parser's own description comes through unchanged. The same "a^b" is an invalid domain
// under http and an invalid host under sc, because the scheme decides whether the host is opaque.
TEST(Parse, RefusesInvalidHostsWithTheirReason) {
  EXPECT_EQ(parse("http://[::1/").error().description, "invalid IPv6 address");
  EXPECT_EQ(parse("http://1.2.3.999/").error().description, "invalid IPv4 address");
  EXPECT_EQ(parse("http://a^b/").error().description, "invalid domain");
  EXPECT_EQ(parse("sc://a^b/").error().description, "invalid host");
}

TEST(Parse, SurvivesHostileInput) {
  // Long and repetitive input stays linear: these must finish quickly and not overflow the stack.
  const std::string many_slashes = "http:" + std::string(200000, '/') + "h";
  EXPECT_EQ(parse(many_slashes)->serialize(), "http://h/");
  // A segment of 100,000 dots is an ordinary one, since only one or two dots are special. The
  // first "../" removes it and the other 49,999 find the path already empty.
  const std::string many_dots = "http://h/" + std::string(100000, '.') + "/" + [] {
    std::string segments;
    for (int i = 0; i < 50000; ++i)
      segments += "../";
    return segments;
  }();
  EXPECT_TRUE(parse(many_dots).has_value());
  // The last of the 100,000 @ signs ends the credentials, so 99,999 belong to the user name, each
  // encoded as %40. Encoding everything again at every @ would make the time grow with the square
  // of the length.
  const std::string many_at_signs = "http://" + std::string(100000, '@') + "h/";
  EXPECT_EQ(parse(many_at_signs)->username(), [] {
    std::string expected;
    for (int i = 0; i < 99999; ++i)
      expected += "%40";
    return expected;
  }());
  // 2,000 short non-ASCII labels send a long host through the conversion to ASCII. It is accepted
  // although it is far longer than DNS allows, so length alone does not make a host invalid here.
  const std::string long_unicode_host = "http://" + [] {
    std::string labels;
    for (int i = 0; i < 2000; ++i)
      labels += "\xC3\xB1\xE4\xBD\xA0.";
    return labels;
  }() + "com/";
  EXPECT_TRUE(parse(long_unicode_host).has_value());
}

}  // namespace
}  // namespace larkmoor::url
