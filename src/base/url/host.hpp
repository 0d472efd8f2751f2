// Hosts of URLs: the WHATWG URL Standard's host representation, host parser and host serializer
// (https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)).
//
// A host is one of: a domain (lower-case ASCII, after IDNA), an IPv4 address, an IPv6 address, an opaque
// host (for non-special schemes: percent-encoded, case kept) or the empty host. A URL without host has
// std::nullopt rather than a Host.
//
//   parse_host("EXAMPLE.COM", IsOpaque::No)   -> Domain{"example.com"}
//   parse_host("0x7f.1", IsOpaque::No)        -> Ipv4Address{0x7F000001}, serialized "127.0.0.1"
//   parse_host("[0:0::1]", IsOpaque::No)      -> Ipv6Address, serialized "[::1]"
//   parse_host("EXAMPLE.COM", IsOpaque::Yes)  -> OpaqueHost{"EXAMPLE.COM"}
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "base/url/error.hpp"

namespace larkmoor::url {

struct Domain {
  std::string name;  // non-empty ASCII, no forbidden domain code point
  friend bool operator==(const Domain&, const Domain&) = default;
};

struct Ipv4Address {
  std::uint32_t value = 0;
  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

struct Ipv6Address {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(const Ipv6Address&, const Ipv6Address&) = default;
};

struct OpaqueHost {
  std::string value;  // non-empty ASCII, percent-encoded
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};

struct EmptyHost {
  friend bool operator==(const EmptyHost&, const EmptyHost&) = default;
};

using Host = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

// Whether the host belongs to a URL that is not special (its host is then opaque).
enum class IsOpaque { No, Yes };

// https://url.spec.whatwg.org/#concept-host-parser
// `input` is UTF-8; invalid sequences count as U+FFFD. Non-opaque input must not be empty.
[[nodiscard]] std::expected<Host, ParseError> parse_host(std::string_view input, IsOpaque is_opaque);

// https://url.spec.whatwg.org/#concept-host-serializer
[[nodiscard]] std::string serialize_host(const Host& host);

// https://url.spec.whatwg.org/#concept-ipv4-serializer
[[nodiscard]] std::string serialize_ipv4(Ipv4Address address);

// https://url.spec.whatwg.org/#concept-ipv6-serializer (without brackets)
[[nodiscard]] std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace larkmoor::url
