/*
 * Checks how a Content-Security-Policy is read, extended and written. Policies are parsed from
 * text into directives with their sources, and extended ones are compared through serialize(), so
 * the order of directives and sources is part of what the tests fix.
 */
#include "assets/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkmoor {
namespace {

TEST(ContentSecurityPolicy, ParsesDirectivesAndWritesThemBackInFirstSeenOrder) {
  struct Case {
    std::string_view text;
    std::vector<CspDirective> directives;
    std::string_view serialized;
  };
  // A repeated directive keeps its first place and takes its last value: "a 1; b 2; a 3 4" is
  // written back as "a 3 4; b 2". Blanks around a directive and empty directives vanish.
  const Case cases[] = {
      {"default-src 'self' shell:; object-src 'none'",
       {{"default-src", {"'self'", "shell:"}}, {"object-src", {"'none'"}}},
       "default-src 'self' shell:; object-src 'none'"},
      {"  script-src 'self'  ;\timg-src data: \n",
       {{"script-src", {"'self'"}}, {"img-src", {"data:"}}},
       "script-src 'self'; img-src data:"},
      {"a 1; b 2; a 3 4", {{"a", {"3", "4"}}, {"b", {"2"}}}, "a 3 4; b 2"},
      {"upgrade-insecure-requests; ; ;", {{"upgrade-insecure-requests", {}}}, "upgrade-insecure-requests"},
      {"", {}, ""},
      // split at single blanks: a double blank keeps an empty word, so the text survives a round trip
      {"img-src a  b", {{"img-src", {"a", "", "b"}}}, "img-src a  b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ContentSecurityPolicy policy = ContentSecurityPolicy::parse(c.text);
    EXPECT_EQ(policy.directives(), c.directives);
    EXPECT_EQ(policy.serialize(), c.serialized);
  }
}

TEST(ContentSecurityPolicy, AddedSourcesFollowSelfWhichIsAddedOnlyWhenMissing) {
  const std::vector<std::string> added = {"'nonce-7'", "'sha256-x'"};
  struct Case {
    std::string_view policy;
    std::string_view extended;
  };
  // The comparison with 'self' minds case, so 'SELF' does not count and 'self' is added beside it.
  // A directive that is missing altogether is created at the end.
  const Case cases[] = {
      {"script-src 'self'", "script-src 'self' 'nonce-7' 'sha256-x'"},
      {"script-src https://a 'self' https://b", "script-src https://a 'self' https://b 'nonce-7' 'sha256-x'"},
      {"script-src https://a", "script-src https://a 'self' 'nonce-7' 'sha256-x'"},
      {"script-src 'SELF'", "script-src 'SELF' 'self' 'nonce-7' 'sha256-x'"},
      {"object-src 'none'", "object-src 'none'; script-src 'self' 'nonce-7' 'sha256-x'"},
  };
  for (const Case& c : cases) {
    ContentSecurityPolicy policy = ContentSecurityPolicy::parse(c.policy);
    policy.add_sources("script-src", added);
    EXPECT_EQ(policy.serialize(), c.extended) << c.policy;
  }
}

TEST(ContentSecurityPolicy, AddingNothingChangesNothing) {
  ContentSecurityPolicy policy = ContentSecurityPolicy::parse("object-src 'none'");
  // An empty list must not create the directive: a new script-src holding 'self' would change
  // which scripts the page may load.
  policy.add_sources("script-src", {});
  EXPECT_EQ(policy.serialize(), "object-src 'none'");
  EXPECT_EQ(policy.find("script-src"), nullptr);
}

}  // namespace
}  // namespace larkmoor
