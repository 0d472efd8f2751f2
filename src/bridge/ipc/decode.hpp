// Decoding of command requests from page script, for both transports. Input is hostile: every path
// ends in a value or an error text, never in a crash.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/json_depth.hpp"
#include "bridge/ipc/invoke.hpp"
#include "platform/platform.hpp"

namespace larkmoor::ipc {

// How deep arrays and objects may nest in a JSON body or message; deeper ones are a decoding error.
inline constexpr std::size_t kMaxJsonDepth = larkmoor::kMaxJsonDepth;

// The largest request body on any scheme and the longest message text (in UTF-16 code units, as page script
// counts) the bridge takes; larger ones are refused before anything is parsed. Far above what commands carry:
// an 8 MiB transfer is 8 MiB raw on the scheme and up to 32 Mi characters as a JSON array of byte values.
inline constexpr std::size_t kMaxRequestBody = std::size_t{64} << 20;
inline constexpr std::size_t kMaxMessageLength = std::size_t{64} << 20;

// A POST on the "ipc" scheme without its body: the command from the path, then Content-Type,
// Shell-Invoke-Key, Origin, Shell-Callback and Shell-Error, in that order; the first failure's text is the
// error. The headers move into the result; `body_type` is the essence the body is read as.
struct ProtocolHead {
  InvokeRequest request;
  std::string body_type;
};
[[nodiscard]] std::expected<ProtocolHead, std::string> decode_protocol_head(platform::SchemeRequest& request);

// The body of a POST whose head decoded.
[[nodiscard]] std::expected<InvokeBody, std::string> decode_protocol_body(std::string_view body_type,
                                                                          std::string_view body);

// The head and then the body, as one decoding.
[[nodiscard]] std::expected<InvokeRequest, std::string> decode_protocol_request(
    platform::SchemeRequest request);

// A message posted through window.ipc.postMessage. The error text begins "JSON error: ".
[[nodiscard]] std::expected<InvokeRequest, std::string> decode_message(std::string_view text,
                                                                       const url::Url& current_url);

}  // namespace larkmoor::ipc
