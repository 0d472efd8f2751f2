// Decoding of command requests from page script, for both transports. Input is hostile: every path
// ends in a value or an error text, never in a crash.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/ipc/invoke.hpp"
#include "platform/platform.hpp"

namespace larkmoor::ipc {

// How deep arrays and objects may nest in a JSON body or message; deeper ones are a decoding error.
inline constexpr std::size_t kMaxJsonDepth = 128;

// A POST on the "ipc" scheme: command from the path, then Content-Type, Shell-Invoke-Key, Origin,
// Shell-Callback, Shell-Error and the body, in that order; the first failure's text is the error.
[[nodiscard]] std::expected<InvokeRequest, std::string> decode_protocol_request(
    const platform::SchemeRequest& request);

// A message posted through window.ipc.postMessage. The error text begins "JSON error: ".
[[nodiscard]] std::expected<InvokeRequest, std::string> decode_message(std::string_view text,
                                                                       const url::Url& current_url);

}  // namespace larkmoor::ipc
