#include "base/url/idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/url/unicode.hpp"

namespace larkmoor::url {
namespace {

struct IdnaCase {
  std::u32string_view domain;
  std::optional<std::string_view> ascii;  // std::nullopt: domain to ASCII fails
};

void expect_domains(std::initializer_list<IdnaCase> cases) {
  for (const IdnaCase& test : cases) {
    SCOPED_TRACE(encode_utf8(test.domain));
    const auto ascii = domain_to_ascii(test.domain);
    if (!test.ascii) {
      EXPECT_FALSE(ascii.has_value()) << *ascii;
      continue;
    }
    ASSERT_TRUE(ascii.has_value()) << ascii.error().description;
    EXPECT_EQ(*ascii, *test.ascii);
  }
}

std::u32string repeat(std::u32string_view text, std::size_t times) {
  std::u32string output;
  for (std::size_t i = 0; i < times; ++i)
    output += text;
  return output;
}

std::string repeat_ascii(std::string_view text, std::size_t times) {
  std::string output;
  for (std::size_t i = 0; i < times; ++i)
    output += text;
  return output;
}

TEST(DomainToAscii, MapsNormalizesAndEncodesLikeUts46) {
  expect_domains({
      {U"Fa\u00DF.ExAmPlE", "xn--fa-hia.example"},  // non-transitional: ß stays
      {U"\u4F60\u597D\u4F60\u597D", "xn--6qqa088eba"},
      {U"a\u00ADb", "ab"},                              // U+00AD is ignored
      {U"goo\u200B\u2060\uFEFFgoo.com", "googoo.com"},  // so are these
      {U"www.foo\u3002bar.com", "www.foo.bar.com"},     // ideographic full stop separates labels
      {U"\uFF27\uFF4F.com", "go.com"},                  // full-width letters map to ASCII
      {U"\uFF10\uFF38\uFF43\uFF10\uFF0E\uFF10\uFF12\uFF15\uFF10\uFF0E\uFF10\uFF11", "0xc0.0250.01"},
      {U"\u00F1.com.", "xn--ida.com."},
      {U"a..\u00F1", "a..xn--ida"},
  });
}

TEST(DomainToAscii, RefusesWhatUts46OrTheForbiddenCodePointsRefuse) {
  expect_domains({
      {U"\uFDD0zyx.com", std::nullopt},           // a noncharacter
      {U"\uFFFD.com", std::nullopt},              // what invalid UTF-8 decodes to
      {U"\u0378.com", std::nullopt},              // unassigned
      {U"\u00AD", std::nullopt},                  // maps to nothing: empty result
      {U"goo\u3000goo.com", std::nullopt},        // maps to a space
      {U"\uFF05\uFF14\uFF11.com", std::nullopt},  // maps to "%41"
      {U"\u0301a.com", std::nullopt},             // a label may not start with a combining mark
      {U"a\u200Db.com", std::nullopt},            // CheckJoiners: no virama before U+200D
      {U"a\u05D0.com", std::nullopt},             // CheckBidi: right-to-left in a left-to-right label
      {U"\u00F1<.com", std::nullopt},
  });
  expect_domains({
      {U"\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},  // U+200D after a virama is allowed
      {U"\u05D0\u05D1.com", "xn--4dbc.com"},
  });
}

// libidn2 applies rules that the URL Standard turns off or that UTS 46 does not have; the cases below are
// the ones where domain_to_ascii works around it.
TEST(DomainToAscii, AllowsHyphensAnywhereAsCheckHyphensIsOff) {
  expect_domains({
      {U"-\u00F1.com", "xn----rga.com"},
      {U"\u00F1-.com", "xn----qga.com"},
      {U"ab--\u00F1.com", "xn--ab---jqa.com"},
      {U"\uFF0D\u00F1", "xn----rga"},             // full-width hyphen-minus maps to U+002D
      {U"\u05D0\u05D1--\u05D2", "xn-----uldeh"},  // hyphens inside right-to-left text
  });
  expect_domains({
      {U"-\u05D0.com", std::nullopt},  // ...but the Bidi rule still refuses a leading hyphen-minus
      {U"\u05D0-", std::nullopt},
  });
}

TEST(DomainToAscii, AllowsLongLabelsAsVerifyDnsLengthIsOff) {
  expect_domains({
      {repeat(U"\u00F1", 70), "xn--ida" + std::string(69, 'a')},
      {repeat(U"\u00F1abcdefgh", 10), "xn--" + repeat_ascii("abcdefgh", 10) + "-sqhiiiiiiiii"},
  });
}

TEST(DomainToAscii, AllowsSymbolsThatUts46KeepsValid) {
  expect_domains({
      {U"\u2615.example", "xn--53h.example"},
      {U"\U0001F4A9.COM", "xn--ls8h.com"},
  });
  expect_domains({{U"\u2615\u200D", std::nullopt}});
}

TEST(DomainToAscii, KeepsAsciiPunctuationAsUseStd3AsciiRulesIsOff) {
  expect_domains({
      {U"\u00F1$.com", "xn--$-qga.com"},
      {U"\u00F1_", "xn--_-qga"},
      {U"a_b$c.com", "a_b$c.com"},
  });
}

TEST(DomainToAscii, ValidatesXnLabelsOfNonAsciiDomains) {
  expect_domains({
      {U"\u00F1.xn--ida", "xn--ida.xn--ida"},
      {U"\u00F1.XN--IDA", "xn--ida.xn--ida"},
      {U"\u00F1.xn--n3h", "xn--ida.xn--n3h"},
  });
  expect_domains({
      {U"\u00F1.xn--pokxncvks", std::nullopt},  // decodes to code points that UTS 46 maps
      {U"\u00F1.xn--", std::nullopt},           // decodes to nothing
      {U"\u00F1.xn--ab-", std::nullopt},        // decodes to ASCII only
      {U"\u00F1.xn--a", std::nullopt},          // decodes to U+0080, disallowed
      {U"\u00F1.xn--ls8h!", std::nullopt},      // not Punycode
  });
}

// NOTE: the web-platform-tests data expect ASCII domains to be lower-cased only ("Domain is ASCII, but a
// label is invalid IDNA"), so "xn--" labels of ASCII domains are not validated.
TEST(DomainToAscii, LowerCasesAsciiDomainsWithoutValidatingXnLabels) {
  expect_domains({
      {U"A.B.C.XN--POKXNCVKS", "a.b.c.xn--pokxncvks"},
      {U"xn--", "xn--"},
      {U"-A-.b--c", "-a-.b--c"},
  });
}

TEST(DomainToAscii, RefusesUnicodeLabelsBeyondTheLengthBound) {
  expect_domains({
      {repeat(U"\u00F1", kMaxUnicodeLabelLength), "xn--ida" + std::string(kMaxUnicodeLabelLength - 1, 'a')},
      {repeat(U"\u00F1", kMaxUnicodeLabelLength + 1), std::nullopt},
  });
}

}  // namespace
}  // namespace larkmoor::url
