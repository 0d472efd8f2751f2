// The Url accessors: what each one returns for the shapes of URL that differ.
#include "base/url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace larkmoor::url {
namespace {

// EXPECT is used because ASSERT returns without a value and would not compile in a function that
// returns a Url. The message names the input that failed.
Url parsed(std::string_view input) {
  auto url = parse(input);
  EXPECT_TRUE(url.has_value()) << input;
  return std::move(url).value();
}

TEST(Url, TellsANullQueryOrFragmentFromAnEmptyOne) {
  const Url without = parsed("https://h/p");
  EXPECT_EQ(without.query(), std::nullopt);
  EXPECT_EQ(without.fragment(), std::nullopt);
  // A bare '?' or '#' gives a present but empty part, and serialize() has to write the delimiter
  // back, which it could not do if empty and null were one.
  const Url empty = parsed("https://h/p?#");
  EXPECT_EQ(empty.query(), std::optional<std::string>(""));
  EXPECT_EQ(empty.fragment(), std::optional<std::string>(""));
  EXPECT_EQ(empty.serialize(), "https://h/p?#");
  const Url both = parsed("https://h/p?a=1#top");
  EXPECT_EQ(both.query(), std::optional<std::string>("a=1"));
  EXPECT_EQ(both.fragment(), std::optional<std::string>("top"));
}

TEST(Url, CountsAnEmptyHostAsAHost) {
  const Url file = parsed("file:///etc/hosts");
  EXPECT_TRUE(file.has_host());
  EXPECT_EQ(file.host_serialized(), "");
  const Url empty_opaque = parsed("sc:///x");
  EXPECT_TRUE(empty_opaque.has_host());
  EXPECT_EQ(empty_opaque.host_serialized(), "");
  // Without "//" there is no authority and so no host. host_serialized() is "" in both cases, so
  // has_host() is what tells them apart.
  const Url none = parsed("sc:/x");
  EXPECT_FALSE(none.has_host());
  EXPECT_EQ(none.host_serialized(), "");
}

TEST(Url, SerializesTheHostWithoutPortAndIpv6InBrackets) {
  const Url url = parsed("http://[0:0::1]:8080/");
  EXPECT_EQ(url.host_serialized(), "[::1]");
  EXPECT_EQ(url.port(), std::optional<std::uint16_t>(8080));
  EXPECT_TRUE(std::holds_alternative<Ipv6Address>(*url.record().host));
  // The last number of a short IPv4 address fills the remaining bytes: 0x7f is 127, and 1 fills
  // three bytes as 0.0.1.
  EXPECT_EQ(parsed("http://0x7f.1/").host_serialized(), "127.0.0.1");
  // 443 is the default port of https, so it is dropped in parsing and reads as null.
  EXPECT_EQ(parsed("https://h:443/").port(), std::nullopt);
}

TEST(Url, SerializesThePathWithoutQueryOrFragment) {
  // An existing escape keeps its spelling, neither decoded nor put in upper case, while the raw
  // space is encoded.
  EXPECT_EQ(parsed("https://h/a/%7e/b c?q#f").path_serialized(), "/a/%7e/b%20c");
  EXPECT_EQ(parsed("https://h").path_serialized(), "/");
  // A special scheme turns an empty path into "/"; other schemes leave it empty.
  EXPECT_EQ(parsed("sc://h").path_serialized(), "");
  const Url opaque = parsed("mailto:someone@example.com?subject=x");
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_EQ(opaque.path_serialized(), "someone@example.com");
  EXPECT_FALSE(parsed("sc:/a").has_opaque_path());
}

TEST(Url, ExcludesTheFragmentOnRequest) {
  const Url url = parsed("https://u:p@h:8443/a?q#f");
  EXPECT_EQ(url.serialize(), "https://u:p@h:8443/a?q#f");
  EXPECT_EQ(url.serialize(ExcludeFragment::Yes), "https://u:p@h:8443/a?q");
  EXPECT_EQ(url.username(), "u");
  EXPECT_EQ(url.password(), "p");
}

TEST(Url, KnowsTheSpecialSchemes) {
  for (const char* special : {"ftp://h/", "file:///", "http://h/", "https://h/", "ws://h/", "wss://h/"}) {
    EXPECT_TRUE(parsed(special).is_special()) << special;
  }
  // Schemes that merely begin with a special one, or that wrap a special URL as blob does, do not
  // count.
  for (const char* other : {"sc://h/", "https+x://h/", "httpss://h/", "mailto:x", "blob:https://h/x"}) {
    EXPECT_FALSE(parsed(other).is_special()) << other;
  }
  EXPECT_EQ(parsed("HtTpS://h/").scheme(), "https");
}

TEST(Url, ResolvesAgainstAUrlBase) {
  const Url base = parsed("https://example.com/a/b?q#f");
  // Against /a/b, the last segment b is dropped, ".." removes a, and "c d" is added. Query and
  // fragment come from the reference, not from the base.
  const auto url = parse("../c d?x#y", &base);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->serialize(), "https://example.com/c%20d?x#y");
  EXPECT_EQ(*url, parsed("https://EXAMPLE.com/c%20d?x#y"));
  EXPECT_FALSE(*url == base);
}

}  // namespace
}  // namespace larkmoor::url
