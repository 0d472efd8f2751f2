// The update endpoints' URL templates filled for this installation, and the words it describes itself with.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/semver.hpp"
#include "base/url/url.hpp"

namespace larkmoor::updater {

// The operating system's word ("linux", "darwin", "windows") or the "Unsupported OS, …" error.
[[nodiscard]] std::expected<std::string, std::string> operating_system_word();
// The processor's word ("x86", "x86_64", "arm", "aarch64") or the "Unsupported application architecture, …"
// error.
[[nodiscard]] std::expected<std::string, std::string> architecture_word();

struct EndpointValues {
  SemVer current_version;
  std::string target;  // the "target" argument, else the operating-system word
  std::string arch;
  std::string installer_kind;
};

// Replaces {{current_version}} (with "+", control and non-ASCII bytes percent-encoded), {{target}}, {{arch}}
// and {{bundle_type}} in the serialised endpoint, in both their encoded and plain spellings, and parses the
// result; the parser's message when it no longer parses.
[[nodiscard]] std::expected<url::Url, std::string> render_endpoint(const url::Url& endpoint,
                                                                   const EndpointValues& values);

}  // namespace larkmoor::updater
