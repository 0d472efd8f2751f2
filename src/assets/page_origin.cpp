/*
 * Both functions parse the text and rebuild a string from the parsed parts, differing in the
 * scheme and in the result of a failed parse.
 */
#include "assets/page_origin.hpp"

#include "base/url/url.hpp"

namespace larkmoor {

std::string page_origin_of(std::string_view creation_url) {
  constexpr std::string_view kOpaqueOrigin = "null";
  const auto url = url::parse(creation_url);
  if (!url || url->scheme() == "data") {
    return std::string(kOpaqueOrigin);
  }
  std::string origin = url->scheme() + "://" + url->host_serialized();
  if (const auto port = url->port()) {
    origin += ':';
    origin += std::to_string(*port);
  }
  return origin;
}

std::string display_host(std::string_view url) {
  const auto parsed = url::parse(url);
  if (!parsed) {
    return std::string(url);
  }
  // The serialised host already brackets an IPv6 address, so the port's colon stays unambiguous.
  std::string host = parsed->host_serialized();
  if (const auto port = parsed->port()) {
    host += ':' + std::to_string(*port);
  }
  return host;
}

}  // namespace larkmoor
