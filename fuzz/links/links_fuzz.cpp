// libFuzzer target for the shell's incoming links: resolve_incoming_link, which decides the page a link
// handed to the shell opens.
//
// The input is tried three ways: as the whole link, after "larkmoor://" and after "https://<service host>/"
// (so the fuzzer spends its time past the scheme). Each text goes in both raw and as its own serialisation,
// since the link listener hands the resolver the serialisation of every link in a batch.
//
// Besides the sanitizers' findings it checks what must hold for every link the resolver accepts: the
// target parses with the project's URL parser as https on the service host, on an allowlisted path with no
// percent-encoded separator, and it is already in canonical form (serialising the parsed target gives the
// same text), so the page the web view loads is the one the allowlist was asked about. A larkmoor: target
// lies in the area the link named, and a target is accepted again as itself. Links of any other scheme,
// and texts that do not parse, open nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.hpp"
#include "shell/identity.hpp"
#include "shell/url_policy.hpp"

namespace {

namespace url = larkmoor::url;

[[noreturn]] void fail(const std::string& what, std::string_view link, std::string_view target) {
  std::fprintf(stderr, "%s\n  link:   %.*s\n  target: %.*s\n", what.c_str(), static_cast<int>(link.size()),
               link.data(), static_cast<int>(target.size()), target.data());
  std::abort();
}

// Written here rather than borrowed from the policy code, so that a slip there cannot hide itself.
bool has_encoded_separator(std::string_view path) {
  for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
    const std::string_view code = path.substr(at + 1, 2);
    if (code.size() == 2 && code[0] == '2' && (code[1] == 'F' || code[1] == 'f')) {
      return true;
    }
    if (code.size() == 2 && code[0] == '5' && (code[1] == 'C' || code[1] == 'c')) {
      return true;
    }
  }
  return false;
}

// The allowlist's rule as its documentation states it, applied to the shipped list independently of the
// policy code's own reading.
bool allowlisted(std::string_view path) {
  std::string_view entries = larkmoor::ALLOWED_PATHS;
  while (!entries.empty()) {
    const std::size_t comma = entries.find(',');
    const std::string_view entry = entries.substr(0, comma);
    entries.remove_prefix(comma == std::string_view::npos ? entries.size() : comma + 1);
    if (path.starts_with(entry) || (entry.ends_with('/') && path == entry.substr(0, entry.size() - 1))) {
      return true;
    }
  }
  return false;
}

bool inside_area(std::string_view path, std::string_view area) {
  return path.starts_with(area) && (path.size() == area.size() || path[area.size()] == '/');
}

void check(std::string_view link) {
  const std::optional<std::string> target = larkmoor::resolve_incoming_link(link);
  const auto parsed = url::parse(link);
  if (!target) {
    return;
  }
  if (!parsed) {
    fail("a link that does not parse opens a page", link, *target);
  }
  if (parsed->scheme() != larkmoor::LINK_SCHEME && parsed->scheme() != "https") {
    fail("a link of another scheme opens a page", link, *target);
  }

  const auto reparsed = url::parse(*target);
  if (!reparsed) {
    fail("target does not parse", link, *target);
  }
  if (reparsed->scheme() != "https") {
    fail("target is not https", link, *target);
  }
  if (!reparsed->has_host() || reparsed->host_serialized() != larkmoor::SERVICE_HOST) {
    fail("target leaves the service host", link, *target);
  }
  const std::string path = reparsed->path_serialized();
  if (!larkmoor::is_allowlisted_path(path) || !allowlisted(path)) {
    fail("target path is not allowlisted", link, *target);
  }
  if (has_encoded_separator(path)) {
    fail("target path holds an encoded separator", link, *target);
  }
  if (reparsed->serialize() != *target) {
    fail("target is not in canonical form (parsed again: " + reparsed->serialize() + ")", link, *target);
  }
  if (parsed->scheme() == larkmoor::LINK_SCHEME && !inside_area(path, "/" + parsed->host_serialized())) {
    fail("target lies outside the area the link named", link, *target);
  }
  if (larkmoor::resolve_incoming_link(*target) != target) {
    fail("target is not accepted as itself", link, *target);
  }
}

void check_with_serialisation(std::string_view link) {
  check(link);
  if (const auto parsed = url::parse(link)) {
    check(parsed->serialize());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_with_serialisation(input);
  check_with_serialisation("larkmoor://" + std::string(input));
  check_with_serialisation("https://" + std::string(larkmoor::SERVICE_HOST) + "/" + std::string(input));
  return 0;
}
