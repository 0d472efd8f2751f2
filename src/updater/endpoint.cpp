/*
 * Fills the placeholders of an update endpoint and supplies the system and processor words for
 * them. The template is serialised, changed as text and parsed again, so a value that breaks the
 * URL comes back as an error.
 */
#include "updater/endpoint.hpp"

#include <array>
#include <utility>

namespace larkmoor::updater {
namespace {

// The search resumes after the inserted text, so a value that contains the placeholder itself is
// not expanded again and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A literal "+" in a query is often read as a space, so "1.2.0+5" becomes "1.2.0%2B5": byte 0x2B
// gives the digits 2 and B. The unsigned cast keeps bytes above 0x7F from becoming negative table
// indexes.
std::string encode_version(const std::string& version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    } else {
      encoded.push_back(c);
    }
  }
  return encoded;
}

}  // namespace

std::expected<std::string, std::string> operating_system_word() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return std::unexpected("Unsupported OS, expected one of `linux`, `darwin` or `windows`.");
#endif
}

// Fixed when the program is compiled, so a 32-bit x86 build says "x86" even on a 64-bit processor.
std::expected<std::string, std::string> architecture_word() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "x86";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#else
  return std::unexpected(
      "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");
#endif
}

std::expected<url::Url, std::string> render_endpoint(const url::Url& endpoint, const EndpointValues& values) {
  const std::string version = encode_version(values.current_version.to_string());
  // These are views into version and values, so both must stay alive and unchanged until the loops
  // are done.
  const std::array<std::pair<std::string_view, std::string_view>, 4> fields = {{
      {"current_version", version},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", values.installer_kind},
  }};
  std::string text = endpoint.serialize();
  // URL serialisation percent-encodes braces in a path but leaves them plain in a query, so a
  // template can hold either spelling and each needs its own pass.
  for (const auto& [name, value] : fields) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : fields) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  auto rendered = url::parse(text);
  if (!rendered) {
    return std::unexpected(rendered.error().description);
  }
  return *std::move(rendered);
}

}  // namespace larkmoor::updater
