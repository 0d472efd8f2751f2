// One page command as the native side sees it, from either transport, and its outcome.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url/url.hpp"
#include "platform/platform.hpp"

namespace larkmoor::ipc {

using Bytes = std::vector<std::uint8_t>;

// A command payload: JSON, or raw bytes (only the protocol transport carries raw bytes).
using InvokeBody = std::variant<nlohmann::json, Bytes>;

struct InvokeRequest {
  std::string command;  // the full name: "plugin:window|show"
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::Url url;  // the caller: the Origin header, or the web view's current URL
  InvokeBody body;
  platform::Headers headers;
  std::string invoke_key;
};

struct InvokeOk {
  InvokeBody value;  // JSON text is kept as a json value; raw bytes stay raw
};
struct InvokeError {
  nlohmann::json value;  // in practice a JSON string with a message
};
using InvokeResponse = std::variant<InvokeOk, InvokeError>;

[[nodiscard]] inline InvokeResponse invoke_error(std::string message) {
  return InvokeError{nlohmann::json(std::move(message))};
}

// The first value of header `name` (ASCII case-insensitive), or nothing.
[[nodiscard]] const std::string* find_header(const platform::Headers& headers, std::string_view name);

}  // namespace larkmoor::ipc
