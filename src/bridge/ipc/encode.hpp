// Encoding of command outcomes back to the page, for both transports.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/ipc/invoke.hpp"
#include "platform/platform.hpp"

namespace larkmoor::ipc {

// Results larger than this that are JSON objects or arrays are handed to JSON.parse rather than written as
// a literal, which engines parse much faster.
inline constexpr std::size_t kJsonParseThreshold = 10240;

// Headers every answer on the "ipc" scheme carries, so the page may read the result and Shell-Response.
[[nodiscard]] platform::Headers cross_origin_headers();

// Protocol transport: status 200 for every outcome; Shell-Response tells ok from error.
[[nodiscard]] platform::SchemeResponse encode_protocol_response(const InvokeResponse& response);

// Message transport: one statement that runs the success or the error callback with the value.
[[nodiscard]] std::string encode_callback_script(const InvokeResponse& response, std::uint32_t callback,
                                                 std::uint32_t error);

// The JavaScript expression for a JSON text: the text itself, or JSON.parse('...') above the threshold.
[[nodiscard]] std::string json_expression(const std::string& json_text);

// A plain-text answer with the cross-origin headers (decoding failures, refused methods).
[[nodiscard]] platform::SchemeResponse plain_text_response(int status, std::string reason, std::string body);

}  // namespace larkmoor::ipc
