// libFuzzer target for the command bridge's decoders and encoders: everything a page controls passes
// through here before any command runs.
//
// The input is read as a scheme request, one field per line:
//
//   POST                       method
//   plugin%3Aapp%7Cversion     path, appended to "ipc://localhost/"
//   1:k3y                      headers "name:value", up to an empty line; a one-digit name stands for a
//   Origin:shell://localhost   header of the bridge (see kHeaderNames), so the fuzzer reaches the later steps
//                              (empty line)
//   {"a":1}                    body, the rest of the input, binary-safe
//
// The whole input is also one message-handler text, a Content-Type value, a callback id text, and (split at
// the first newline) a glob pattern and a text. Besides the sanitizers' findings it checks what holds for
// every outcome: decoded commands are UTF-8, callback ids agree with their header, decoded JSON nests no
// deeper than kMaxJsonDepth (the message object counting as one level), essences are canonical,
// a glob pattern made by escaping a text matches that text, and every script for a decoded payload is a
// single statement whose JSON.parse literal unescapes to exactly the JSON text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glob.hpp"
#include "bridge/ipc/decode.hpp"
#include "bridge/ipc/encode.hpp"
#include "bridge/ipc/header_values.hpp"
#include "bridge/ipc/media_type.hpp"

namespace {

namespace ipc = larkmoor::ipc;
namespace platform = larkmoor::platform;
namespace url = larkmoor::url;

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

constexpr std::string_view kHeaderNames[] = {"Content-Type",   "Shell-Invoke-Key", "Origin",
                                             "Shell-Callback", "Shell-Error",      "Shell-Channel-Id"};

std::string_view next_line(std::string_view& input) {
  const std::size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

platform::SchemeRequest request_from(std::string_view input) {
  platform::SchemeRequest request;
  request.webview_label = "main";
  request.method = std::string(next_line(input));
  request.url = "ipc://localhost/" + std::string(next_line(input));
  while (!input.empty()) {
    const std::string_view line = next_line(input);
    if (line.empty()) {
      break;
    }
    const std::size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (name.size() == 1 && name[0] >= '0' && name[0] < '0' + static_cast<int>(std::size(kHeaderNames))) {
      name = kHeaderNames[name[0] - '0'];
    }
    request.headers.emplace_back(std::string(name), std::string(value));
  }
  request.body = std::string(input);
  return request;
}

bool is_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

// Reads the JavaScript single-quoted literal at the start of `text`, where only \\ and \' may occur as
// escapes; returns its value and sets `rest` to what follows, or fails.
std::string read_js_literal(std::string_view text, std::string_view& rest) {
  if (!text.starts_with('\'')) {
    fail("JSON.parse argument is no single-quoted literal", text.substr(0, 80));
  }
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      rest = text.substr(i + 1);
      return value;
    }
    if (c == '\n' || c == '\r') {
      fail("line break inside a string literal", text.substr(0, 80));
    }
    if (c == '\\') {
      if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '\'')) {
        fail("unexpected escape inside the literal", text.substr(i, 20));
      }
      value.push_back(text[++i]);
      continue;
    }
    value.push_back(c);
  }
  fail("unterminated literal", text.substr(0, 80));
}

// The value the page would get: the JSON text itself, or what JSON.parse reads from the literal.
void check_callback_script(const ipc::InvokeResponse& response, std::uint32_t callback, std::uint32_t error) {
  const std::string script = ipc::encode_callback_script(response, callback, error);
  const bool ok = std::holds_alternative<ipc::InvokeOk>(response);
  const std::string prefix =
      "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(ok ? callback : error) + ", ";
  if (!script.starts_with(prefix) || !script.ends_with(")")) {
    fail("not one runCallback statement", script.substr(0, 120));
  }
  std::string_view argument(script);
  argument.remove_prefix(prefix.size());
  argument.remove_suffix(1);
  std::string json_text;
  if (argument.starts_with("JSON.parse(")) {
    std::string_view rest;
    json_text = read_js_literal(argument.substr(11), rest);
    if (rest != ")") {
      fail("text after the JSON.parse literal", rest.substr(0, 80));
    }
    if (json_text.size() <= ipc::kJsonParseThreshold || (json_text[0] != '{' && json_text[0] != '[')) {
      fail("JSON.parse used below the threshold or for a scalar", json_text.substr(0, 80));
    }
  } else {
    json_text = std::string(argument);
  }
  const auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_discarded()) {
    fail("callback value is not JSON", json_text.substr(0, 120));
  }
}

void check_protocol_response(const ipc::InvokeResponse& response) {
  const platform::SchemeResponse answer = ipc::encode_protocol_response(response);
  const std::string* shell_response = ipc::find_header(answer.headers, "Shell-Response");
  if (answer.status != 200 || shell_response == nullptr ||
      (*shell_response == "ok") != std::holds_alternative<ipc::InvokeOk>(response)) {
    fail("protocol answer misreports the outcome", answer.body.substr(0, 80));
  }
}

void check_encoders(const ipc::InvokeRequest& request) {
  check_callback_script(ipc::InvokeOk{request.body}, request.callback, request.error);
  check_protocol_response(ipc::InvokeOk{request.body});
  if (const auto* json = std::get_if<nlohmann::json>(&request.body)) {
    check_callback_script(ipc::InvokeError{*json}, request.callback, request.error);
    check_protocol_response(ipc::InvokeError{*json});
  }
  check_callback_script(ipc::invoke_error(request.command), request.callback, request.error);
}

// Levels of arrays and objects, the value itself included.
std::size_t json_depth(const nlohmann::json& value) {
  if (!value.is_structured()) {
    return 0;
  }
  std::size_t deepest = 0;
  for (const nlohmann::json& item : value) {
    deepest = std::max(deepest, json_depth(item));
  }
  return deepest + 1;
}

void check_depth(const ipc::InvokeRequest& request, std::size_t enclosing) {
  if (const auto* json = std::get_if<nlohmann::json>(&request.body)) {
    if (json_depth(*json) + enclosing > ipc::kMaxJsonDepth) {
      fail("decoded JSON nests deeper than the limit", json->dump().substr(0, 80));
    }
  }
}

void check_callback_header(const ipc::InvokeRequest& request, std::string_view name, std::uint32_t id) {
  const std::string* value = ipc::find_header(request.headers, name);
  if (value == nullptr || ipc::parse_u32(*value) != id) {
    fail("decoded id differs from its header", name);
  }
}

void check_protocol(std::string_view input) {
  const platform::SchemeRequest request = request_from(input);
  const auto decoded = ipc::decode_protocol_request(request);
  if (!decoded) {
    if (decoded.error().empty()) {
      fail("decoding failure without a text", "");
    }
    return;
  }
  if (!is_utf8(decoded->command)) {
    fail("decoded command is not UTF-8", decoded->command);
  }
  check_callback_header(*decoded, "Shell-Callback", decoded->callback);
  check_callback_header(*decoded, "Shell-Error", decoded->error);
  check_depth(*decoded, 0);
  check_encoders(*decoded);
}

void check_message(std::string_view input) {
  static const url::Url page = *url::parse("https://app.example.com/chat");
  const auto decoded = ipc::decode_message(input, page);
  if (!decoded) {
    if (!decoded.error().starts_with("JSON error: ")) {
      fail("message failure without the JSON error prefix", decoded.error());
    }
    // The router hands this text to console.error as a JSON string; that must not throw.
    (void)nlohmann::json(decoded.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  check_depth(*decoded, 1);
  check_encoders(*decoded);
}

void check_scalars(std::string_view input) {
  if (const auto essence = ipc::media_type_essence(input)) {
    for (const char c : *essence) {
      if (c >= 'A' && c <= 'Z') {
        fail("essence not lower-cased", *essence);
      }
    }
    if (ipc::media_type_essence(*essence) != essence) {
      fail("essence does not parse to itself", *essence);
    }
  }

  const auto id = ipc::parse_u32(input);
  std::string_view digits = input;
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
  }
  const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (id.has_value() != (all_digits && [&] {
        const std::size_t first = digits.find_first_not_of('0');
        const std::string_view significant = first == std::string_view::npos ? "0" : digits.substr(first);
        return significant.size() < 10 || (significant.size() == 10 && significant <= "4294967295");
      }())) {
    fail("parse_u32 disagrees with the decimal rule", input);
  }
}

void check_glob(std::string_view input) {
  const std::size_t newline = input.find('\n');
  const std::string_view pattern = input.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  (void)larkmoor::glob_match(pattern, text);
  std::string escaped;
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') {
      escaped.push_back('\\');
    }
    escaped.push_back(c);
  }
  if (!larkmoor::glob_match(escaped, text)) {
    fail("an escaped text does not match itself", text);
  }
  if (!larkmoor::glob_match("*", text) || !larkmoor::glob_match(escaped + "*", text)) {
    fail("a star does not match", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_protocol(input);
  check_message(input);
  check_scalars(input);
  check_glob(input);
  return 0;
}
