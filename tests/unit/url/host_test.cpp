/*
 * Pins how parse_host reads text into one of several kinds of host and how serialize_host writes
 * it back. Most tests hand a table to expect_hosts, which compares the serialized text; the last
 * two look at the parsed value and at the error description instead. IsOpaque picks the rules:
 * with No, the text is percent-decoded and becomes a domain, or an IPv4 address if its last label
 * is a number; with Yes, it is kept as written apart from percent-encoding. Text in brackets is
 * read as IPv6 either way.
 */
#include "base/url/host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace larkmoor::url {
namespace {

// Both views point into string literals in these tables, so they outlive the loop that reads them.
struct HostCase {
  std::string_view input;
  std::optional<std::string_view> serialized;  // std::nullopt: the host parser fails
};

// The ASSERT inside returns from this helper alone: a case that unexpectedly fails to parse skips
// the rest of its table, while the calling test goes on with its next statement.
void expect_hosts(IsOpaque is_opaque, std::initializer_list<HostCase> cases) {
  for (const HostCase& test : cases) {
    // Adds the input to any failure reported in this round of the loop, since the line number is
    // the same for every case.
    SCOPED_TRACE(std::string(test.input));
    const auto host = parse_host(test.input, is_opaque);
    if (!test.serialized) {
      // The streamed message is evaluated only when the expectation fails, which means the host
      // has a value, so dereferencing it there is valid.
      EXPECT_FALSE(host.has_value()) << serialize_host(*host);
      continue;
    }
    ASSERT_TRUE(host.has_value()) << host.error().description;
    EXPECT_EQ(serialize_host(*host), *test.serialized);
  }
}

// In "0x7f.1" the first part gives the top byte, 127, and the 1 fills the other three, 0.0.1. A
// single number fills all four: 2130706433 is 127 * 2^24 + 1. The long runs of zeros show that the
// limit is on the value, not on the number of digits.
TEST(HostParser, ReadsIpv4NumbersInDecimalOctalAndHex) {
  expect_hosts(IsOpaque::No, {
                                 {"127.0.0.1", "127.0.0.1"},
                                 {"0x7f.1", "127.0.0.1"},      // the last part fills the remaining bytes
                                 {"0177.0.0.1", "127.0.0.1"},  // a leading zero means octal
                                 {"127.1", "127.0.0.1"},
                                 {"2130706433", "127.0.0.1"},
                                 {"4294967295", "255.255.255.255"},
                                 {"0x", "0.0.0.0"},  // "0x" alone is the number 0
                                 {"1.2.3.4.", "1.2.3.4"},
                                 {"00000000000000000000000000000000000001", "0.0.0.1"},
                                 {"0x00000000000000000000000000000000000ff", "0.0.0.255"},
                             });
}

// A numeric last label commits the host to being IPv4, so "example.255" fails instead of falling
// back to a domain. The last part's limit depends on the bytes left: in "1.2.65536" two remain, so
// 65535 is the most. The 23-digit number must be refused, not wrapped around to something that
// fits.
TEST(HostParser, RefusesHostsThatEndInANumberButAreNoIpv4Address) {
  expect_hosts(IsOpaque::No, {
                                 {"4294967296", std::nullopt},  // 2^32
                                 {"99999999999999999999999", std::nullopt},
                                 {"1.2.3.256", std::nullopt},
                                 {"256.1.1", std::nullopt},  // only the last part may exceed 255
                                 {"1.2.65536", std::nullopt},
                                 {"1.2.3.4.5", std::nullopt},
                                 {"09", std::nullopt},  // octal without octal digits
                                 {"example.255", std::nullopt},
                                 {"example.0x1f", std::nullopt},
                                 {"1..2", std::nullopt},
                             });
}

// Just the last label decides: "0x" would be a number at the end but not before ".example", and
// "0xg" has a digit that is not hexadecimal. A domain keeps its trailing dot, whereas "1.2.3.4."
// above loses it.
TEST(HostParser, KeepsDomainsWhoseLastLabelIsNoNumber) {
  expect_hosts(IsOpaque::No, {
                                 {"EXAMPLE.com", "example.com"},
                                 {"ex%41mple.com", "example.com"},  // percent-decoded first
                                 {"0x.example", "0x.example"},
                                 {"foo.0xg", "foo.0xg"},
                                 {"1.2.3.4a", "1.2.3.4a"},
                                 {"example.com.", "example.com."},
                             });
}

TEST(HostParser, SerializesIpv6WithTheFirstLongestZeroRunCompressed) {
  expect_hosts(IsOpaque::No, {
                                 {"[0:0::1]", "[::1]"},
                                 {"[::]", "[::]"},
                                 {"[1::]", "[1::]"},
                                 {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},       // the longer run
                                 {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},     // a tie: the first run
                                 {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},  // a single zero stays
                                 {"[ABCD:0000:0000:0000:0000:0000:0000:00EF]", "[abcd::ef]"},
                                 {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
                                 {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
                             });
}

// An address has eight pieces, and fewer are accepted only with one "::". An embedded IPv4 address
// counts as two, so seven pieces before it make nine. It also needs exactly four decimal parts,
// without the short forms that plain IPv4 hosts allow.
TEST(HostParser, RefusesMalformedIpv6) {
  expect_hosts(IsOpaque::No, {
                                 {"[::1", std::nullopt},
                                 {"[]", std::nullopt},
                                 {"[1:2:3:4:5:6:7:8:9]", std::nullopt},
                                 {"[1:2:3:4:5:6:7]", std::nullopt},
                                 {"[1::2::3]", std::nullopt},
                                 {"[:1]", std::nullopt},
                                 {"[1:]", std::nullopt},
                                 {"[12345::]", std::nullopt},
                                 {"[::1.2.3]", std::nullopt},
                                 {"[::1.2.3.4.5]", std::nullopt},
                                 {"[::1.2.3.256]", std::nullopt},
                                 {"[::01.2.3.4]", std::nullopt},  // no leading zeros in embedded IPv4
                                 {"[1:2:3:4:5:6:7:1.2.3.4]", std::nullopt},
                                 {"[::%31]", std::nullopt},  // no percent-decoding inside brackets
                                 {"[::1\xC3\xA9]", std::nullopt},
                             });
}

// No lower-casing, decoding or IPv4 reading happens here: "0x7f.1" stays text. Non-ASCII bytes are
// encoded one by one, and a '%' is left alone even where no valid escape follows, as in "a%zz".
TEST(HostParser, KeepsOpaqueHostsAsWrittenButPercentEncoded) {
  expect_hosts(IsOpaque::Yes, {
                                  {"EXAMPLE.COM", "EXAMPLE.COM"},
                                  {"example%2Ecom", "example%2Ecom"},
                                  {"fa\xC3\x9F.example", "fa%C3%9F.example"},
                                  {"0x7f.1", "0x7f.1"},
                                  {"[::1]", "[::1]"},
                                  {"a%zz", "a%zz"},
                                  {"a b", std::nullopt},
                                  {"a^b", std::nullopt},
                                  {"a|b", std::nullopt},
                              });
}

// Forbidden characters are looked for after decoding when the host is a domain, so escaping one
// does not get it through: "%20" is refused just as a space is.
TEST(HostParser, RefusesForbiddenDomainCodePointsThatOpaqueHostsAllow) {
  expect_hosts(IsOpaque::No, {
                                 {"a%25b", std::nullopt},  // '%' once decoded
                                 {"a%00b", std::nullopt},
                                 {"a%7Fb", std::nullopt},
                                 {"a\x01"
                                  "b",
                                  std::nullopt},
                                 {"a%20b", std::nullopt},
                                 {"a%ffb", std::nullopt},  // not UTF-8: U+FFFD is disallowed
                             });
  // The literal is split after \x01 because 'b' is a hexadecimal digit and would otherwise become
  // part of the escape.
  expect_hosts(IsOpaque::Yes, {{"a%25b", "a%25b"},
                               {"a\x01"
                                "b",
                                "a%01b"}});
}

TEST(HostParser, DistinguishesTheKindsOfHost) {
  EXPECT_EQ(parse_host("example.com", IsOpaque::No), Host(Domain{"example.com"}));
  // The first part sits in the highest byte, so the number reads in the same order as the text.
  EXPECT_EQ(parse_host("1.2.3.4", IsOpaque::No), Host(Ipv4Address{0x01020304}));
  EXPECT_EQ(parse_host("[::1]", IsOpaque::No), Host(Ipv6Address{{0, 0, 0, 0, 0, 0, 0, 1}}));
  // The same text as two lines above gives another kind of host, so callers cannot tell the kind
  // from the text alone.
  EXPECT_EQ(parse_host("1.2.3.4", IsOpaque::Yes), Host(OpaqueHost{"1.2.3.4"}));
  EXPECT_EQ(parse_host("", IsOpaque::Yes), Host(EmptyHost{}));
}

TEST(HostParser, NamesTheKindOfFailure) {
  EXPECT_EQ(parse_host("[1::2::3]", IsOpaque::No).error().description, "invalid IPv6 address");
  EXPECT_EQ(parse_host("1.2.3.256", IsOpaque::No).error().description, "invalid IPv4 address");
  EXPECT_EQ(parse_host("a b", IsOpaque::No).error().description, "invalid domain");
  EXPECT_EQ(parse_host("a b", IsOpaque::Yes).error().description, "invalid host");
}

}  // namespace
}  // namespace larkmoor::url
