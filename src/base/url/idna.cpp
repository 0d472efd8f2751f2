#include "base/url/idna.hpp"

#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/url/punycode.hpp"
#include "base/url/unicode.hpp"

namespace larkmoor::url {
namespace {

// IDN2_NO_ALABEL_ROUNDTRIP: libidn2's default round trip refuses a U-label whose Punycode contains ASCII
// outside letters, digits and hyphen (such as "ñ$"), i.e. it would apply UseSTD3ASCIIRules, which the URL
// Standard turns off. Existing A-labels are validated by validate_a_label below instead.
constexpr int kIdn2Flags = IDN2_NONTRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP;

// Pieces of a label handed to libidn2 one at a time stay below this many code points where the label
// offers a place to split (see split_into_pieces).
constexpr std::size_t kPieceLength = 8;

const ParseError kInvalidDomain{"invalid domain"};

struct Idn2Deleter {
  void operator()(std::uint8_t* output) const { idn2_free(output); }
};

struct Idn2Result {
  int status = IDN2_OK;
  std::string ascii;
};

// One call of libidn2's UTS 46 processing. `text` must not contain U+0000.
Idn2Result idn2_to_ascii(std::u32string_view text) {
  const std::string utf8 = encode_utf8(text);
  std::uint8_t* output = nullptr;
  const int status = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(utf8.c_str()), &output, kIdn2Flags);
  const std::unique_ptr<std::uint8_t, Idn2Deleter> owner(output);
  if (status != IDN2_OK || output == nullptr)
    return {status == IDN2_OK ? IDN2_MALLOC : status, {}};
  return {IDN2_OK, std::string(reinterpret_cast<const char*>(output))};
}

bool is_label_separator(char32_t c) {
  // U+002E and the code points that UTS 46 maps to it.
  return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

bool is_hyphen(char32_t c) {
  // U+002D and the code points that UTS 46 maps to it.
  return c == U'-' || c == U'\uFE63' || c == U'\uFF0D';
}

bool is_joiner(char32_t c) {
  return c == U'\u200C' || c == U'\u200D';
}

// Code points before which a label can be cut without changing what UTS 46 does to either side: letters
// that are starters, never the second code point of a canonical composition, Joining_Type U and
// Bidi_Class L. (Latin, Greek, Cyrillic, kana, CJK ideographs, Hangul syllables.)
bool is_piece_boundary(char32_t c) {
  return is_ascii_alpha(c) || (c >= U'\u00C0' && c <= U'\u024F' && c != U'\u00D7' && c != U'\u00F7') ||
         (c >= U'\u0391' && c <= U'\u03C9') || (c >= U'\u0400' && c <= U'\u0482') ||
         (c >= U'\u048A' && c <= U'\u04FF') || (c >= U'\u3041' && c <= U'\u3096') ||
         (c >= U'\u30A1' && c <= U'\u30FA') || (c >= U'\u4E00' && c <= U'\u9FFF') ||
         (c >= U'\uAC00' && c <= U'\uD7A3');
}

std::u32string widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

std::string narrow_lowercase(std::u32string_view ascii) {
  std::string output;
  output.reserve(ascii.size());
  for (const char32_t c : ascii)
    output.push_back(static_cast<char>(ascii_lowercase(c)));
  return output;
}

bool starts_with_ace_prefix(std::string_view lower_label) {
  return lower_label.starts_with("xn--");
}

std::optional<std::string> to_a_label(std::u32string_view u_label) {
  const auto encoded = punycode_encode(u_label);
  if (!encoded)
    return std::nullopt;
  return "xn--" + *encoded;
}

// The Unicode form of one of libidn2's output labels.
std::optional<std::u32string> decode_idn2_output(std::string_view ascii) {
  if (ascii.find('.') != std::string_view::npos)
    return std::nullopt;
  if (starts_with_ace_prefix(ascii))
    return punycode_decode(ascii.substr(4));
  return widen(ascii);
}

// Whether a piece that libidn2 accepts on its own holds right-to-left text (Bidi_Class R, AL or AN):
// behind a left-to-right letter such a piece breaks the Bidi rule.
bool has_right_to_left(std::u32string_view piece) {
  std::u32string probe = U"a";
  probe += piece;
  return idn2_to_ascii(probe).status == IDN2_BIDI;
}

std::vector<std::u32string_view> split_into_pieces(std::u32string_view label) {
  std::vector<std::u32string_view> pieces;
  std::size_t start = 0;
  for (std::size_t index = 0; index < label.size(); ++index) {
    const char32_t c = label[index];
    if (is_hyphen(c)) {
      if (index > start)
        pieces.push_back(label.substr(start, index - start));
      pieces.push_back(label.substr(index, 1));
      start = index + 1;
    } else if (index - start >= kPieceLength && is_piece_boundary(c)) {
      pieces.push_back(label.substr(start, index - start));
      start = index;
    }
  }
  if (start < label.size())
    pieces.push_back(label.substr(start));
  return pieces;
}

// NOTE: libidn2 always checks hyphens (CheckHyphens) and DNS lengths (VerifyDnsLength), both of which the
// URL Standard turns off. A label refused for those reasons only is mapped and validated by libidn2 piece
// by piece, then joined and encoded here. Hyphens split it (U+002D maps to itself, is a starter that never
// composes and is non-joining), and long runs are cut before the code points of is_piece_boundary.
// FIXME: the Bidi rule is then approximated over the pieces: right-to-left pieces may be joined by
// hyphens and digits only, and the label may not start or end with a hyphen.
std::optional<std::string> u_label_to_ascii_in_pieces(std::u32string_view label) {
  std::u32string mapped;
  bool has_left_to_right = false;
  bool has_right_to_left_piece = false;
  for (const std::u32string_view piece : split_into_pieces(label)) {
    if (piece.size() == 1 && is_hyphen(piece.front())) {
      mapped.push_back(U'-');
    } else if (is_ascii(piece)) {
      has_left_to_right = has_left_to_right || std::ranges::any_of(piece, is_ascii_alpha);
      for (const char32_t c : piece)
        mapped.push_back(ascii_lowercase(c));
    } else {
      const Idn2Result result = idn2_to_ascii(piece);
      if (result.status != IDN2_OK)
        return std::nullopt;
      const auto unicode = decode_idn2_output(result.ascii);
      if (!unicode)
        return std::nullopt;
      if (has_right_to_left(piece)) {
        has_right_to_left_piece = true;
      } else {
        has_left_to_right = true;
      }
      mapped += *unicode;
    }
  }
  if (has_right_to_left_piece &&
      (has_left_to_right || mapped.empty() || mapped.front() == U'-' || mapped.back() == U'-')) {
    return std::nullopt;
  }
  if (is_ascii(mapped))
    return narrow_lowercase(mapped);
  // UTS 46 refuses a label that starts with "xn--" and still holds non-ASCII code points.
  if (mapped.starts_with(U"xn--"))
    return std::nullopt;
  return to_a_label(mapped);
}

// NOTE: libidn2 applies IDNA2008's DISALLOWED to symbols (for instance U+2615 HOT BEVERAGE) that UTS 46
// keeps valid. Its checks of an A-label use the UTS 46 statuses, so a label that needs no mapping beyond
// ASCII lower-casing is encoded here and libidn2 validates the A-label.
// FIXME: libidn2 does not apply CheckJoiners or CheckBidi to A-labels: labels with joiners are refused,
// and the Bidi rule is not checked for such a label.
std::optional<std::string> symbol_label_to_ascii(std::u32string_view label) {
  if (std::ranges::any_of(label, is_joiner))
    return std::nullopt;
  std::u32string lowered(label);
  for (char32_t& c : lowered)
    c = ascii_lowercase(c);
  const auto a_label = to_a_label(lowered);
  if (!a_label || idn2_to_ascii(widen(*a_label)).status != IDN2_OK)
    return std::nullopt;
  return a_label;
}

// A label with at least one non-ASCII code point: UTS 46 mapping, normalization, validation and Punycode.
std::optional<std::string> u_label_to_ascii(std::u32string_view label) {
  if (label.size() > kMaxUnicodeLabelLength || label.find(U'\0') != std::u32string_view::npos) {
    return std::nullopt;
  }
  const Idn2Result result = idn2_to_ascii(label);
  switch (result.status) {
    case IDN2_OK:
      return result.ascii;
    case IDN2_2HYPHEN:
    case IDN2_HYPHEN_STARTEND:
    case IDN2_TOO_BIG_LABEL:
    case IDN2_TOO_BIG_DOMAIN:
    case IDN2_PUNYCODE_BIG_OUTPUT:
      return u_label_to_ascii_in_pieces(label);
    case IDN2_DISALLOWED:
      return symbol_label_to_ascii(label);
    default:
      return std::nullopt;
  }
}

// UTS 46 processing of a label that starts with "xn--" (lower-cased): it must decode, decode to something
// non-ASCII, and the decoded label must be valid as it is (UTS 46 maps nothing in it). The output is the
// label re-encoded, as UTS 46 ToASCII would produce it.
std::optional<std::string> validate_a_label(std::string_view lower_label) {
  if (lower_label.size() > kMaxUnicodeLabelLength + 4)
    return std::nullopt;
  const auto decoded = punycode_decode(lower_label.substr(4));
  if (!decoded || decoded->empty() || is_ascii(*decoded))
    return std::nullopt;
  const auto canonical = to_a_label(*decoded);
  const auto processed = u_label_to_ascii(*decoded);
  if (!canonical || !processed || *processed != *canonical)
    return std::nullopt;
  return canonical;
}

std::optional<std::string> label_to_ascii(std::u32string_view label) {
  if (!is_ascii(label))
    return u_label_to_ascii(label);
  std::string lower = narrow_lowercase(label);
  if (starts_with_ace_prefix(lower))
    return validate_a_label(lower);
  return lower;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case U'\0':
    case U'\t':
    case U'\n':
    case U'\r':
    case U' ':
    case U'#':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'@':
    case U'[':
    case U'\\':
    case U']':
    case U'^':
    case U'|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii
std::expected<std::string, ParseError> domain_to_ascii(std::u32string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    // 1. For ASCII input without "xn--" labels UTS 46 ToASCII amounts to ASCII lower-casing.
    // NOTE: ASCII "xn--" labels are kept as well, unvalidated: the web-platform-tests data we conform to
    // expects "http://a.b.c.xn--pokxncvks" and "https://xn--/" to parse ("Domain is ASCII, but a label is
    // invalid IDNA"), whereas UTS 46 would refuse both labels.
    result = narrow_lowercase(domain);
  } else {
    // 1. UTS 46 ToASCII, label by label. Splitting before mapping is the same as UTS 46 mapping and then
    //    splitting on U+002E: is_label_separator lists every code point that maps to U+002E alone.
    std::size_t start = 0;
    for (;;) {
      const auto end =
          static_cast<std::size_t>(std::find_if(domain.begin() + static_cast<std::ptrdiff_t>(start),
                                                domain.end(), is_label_separator) -
                                   domain.begin());
      // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
      const auto label = label_to_ascii(domain.substr(start, end - start));
      if (!label)
        return std::unexpected(kInvalidDomain);
      result += *label;
      if (end == domain.size())
        break;
      result.push_back('.');
      start = end + 1;
    }
  }
  // 3.1. If result is the empty string, domain-to-ASCII validation error, return failure.
  if (result.empty())
    return std::unexpected(kInvalidDomain);
  // 3.2. If result contains a forbidden domain code point, domain-invalid-code-point validation error,
  //      return failure.
  if (std::ranges::any_of(
          result, [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); })) {
    return std::unexpected(kInvalidDomain);
  }
  return result;
}

}  // namespace larkmoor::url
