/*
 * Turns a page's command request into an InvokeRequest, from either a scheme request or a posted
 * JSON message. The scheme path reads the head first and the body second, so a caller can act on
 * the head before the body is parsed; decode_protocol_request runs both at once. The message path
 * takes its fields from one JSON object. Both use parse_json with its depth limit and return the
 * first failure as text. The invoke key is only extracted here, not compared.
 */
#include "bridge/ipc/decode.hpp"

#include <algorithm>

#include "base/json_depth.hpp"
#include "base/url/percent_encoding.hpp"
#include "base/url/unicode.hpp"
#include "bridge/ipc/header_values.hpp"
#include "bridge/ipc/media_type.hpp"

namespace larkmoor::ipc {
namespace {

using Failure = std::unexpected<std::string>;

// The JSON reader's own description of what is wrong travels to the page. Values are copied, compared and
// destroyed recursively, so a value nested deeper than any command needs is refused before it is read: a
// frame could otherwise overflow the stack with one message, before its key is even looked at.
std::expected<nlohmann::json, std::string> parse_json(std::string_view text) {
  if (json_nested_deeper_than(text, kMaxJsonDepth)) {
    return Failure("arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {  // parse_error, or out_of_range for numbers like 1e999
    return Failure(error.what());
  }
}

std::string command_from(std::string_view request_url) {
  // A URL that does not parse gives an empty command instead of a failure, so the header checks
  // still run and report their own errors.
  const auto parsed = url::parse(request_url);
  std::string path = parsed ? parsed->path_serialized() : std::string();
  // One leading slash goes, and before percent-decoding, so an encoded %2F stays part of the name.
  // The path "/plugin%3Awindow%7Cshow" ends up as "plugin:window|show".
  if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  // Not-UTF-8 byte sequences are replaced rather than refused; the name then finds no command.
  return url::encode_utf8(url::decode_utf8(url::percent_decode(path)));
}

// A header that must be present and visible ASCII.
std::expected<std::string, std::string> required(const platform::Headers& headers, std::string_view name,
                                                 std::string_view missing, std::string_view not_a_string) {
  const std::string* value = find_header(headers, name);
  if (value == nullptr) {
    return Failure(std::string(missing));
  }
  // An empty value passes this check; for the callback headers parse_u32 refuses it afterwards.
  if (!is_visible_ascii(*value)) {
    return Failure(std::string(not_a_string));
  }
  return *value;
}

// Two failures are told apart: a value with bytes outside visible ASCII is "not a string", while
// readable text such as "-5" is "not numeric".
std::expected<std::uint32_t, std::string> callback_id(const platform::Headers& headers, std::string_view name,
                                                      std::string_view label) {
  auto value = required(headers, name, "missing " + std::string(name) + " header",
                        "Shell " + std::string(label) + " header value must be a string");
  if (!value) {
    return Failure(value.error());
  }
  const auto id = parse_u32(*value);
  if (!id) {
    return Failure("Shell " + std::string(label) + " header value must be a numeric string");
  }
  return *id;
}

}  // namespace

// The pointer leads into `headers` and holds only while that container is unchanged. `required`
// copies the value for this reason, since decode_protocol_head later moves the headers away.
const std::string* find_header(const platform::Headers& headers, std::string_view name) {
  const auto entry = std::ranges::find_if(headers, [&](const auto& header) {
    return header.first.size() == name.size() && std::ranges::equal(header.first, name, [](char a, char b) {
             return url::ascii_lowercase(a) == url::ascii_lowercase(b);
           });
  });
  return entry == headers.end() ? nullptr : &entry->second;
}

// On failure the request keeps its headers; on success they have moved into the result and must
// not be read from `request` again. The body is not touched in either case.
std::expected<ProtocolHead, std::string> decode_protocol_head(platform::SchemeRequest& request) {
  std::string command = command_from(request.url);

  // A request without Content-Type is read as raw bytes. A header that is present but malformed is
  // an error and does not fall back to this default.
  std::string essence = "application/octet-stream";
  if (const std::string* content_type = find_header(request.headers, "Content-Type")) {
    auto parsed = media_type_essence(*content_type);
    if (!parsed) {
      return Failure("unknown content type");
    }
    essence = std::move(*parsed);
  }
  auto key = required(request.headers, "Shell-Invoke-Key", "missing Shell-Invoke-Key header",
                      "Shell invoke key header value must be a string");
  if (!key) {
    return Failure(key.error());
  }
  auto origin =
      required(request.headers, "Origin", "missing Origin header", "Origin header value must be a string");
  if (!origin) {
    return Failure(origin.error());
  }
  auto origin_url = url::parse(*origin);
  if (!origin_url) {
    return Failure("Origin header is not a valid URL");
  }
  auto callback = callback_id(request.headers, "Shell-Callback", "callback");
  if (!callback) {
    return Failure(callback.error());
  }
  auto error = callback_id(request.headers, "Shell-Error", "error");
  if (!error) {
    return Failure(error.error());
  }
  // Values follow the member order of InvokeRequest. The two ids share a type, so swapping them
  // would compile and run the wrong callback. The body starts as a null JSON value until the
  // decoded one is assigned.
  return ProtocolHead{InvokeRequest{std::move(command),
                                    *callback,
                                    *error,
                                    std::move(*origin_url),
                                    {},
                                    std::move(request.headers),
                                    std::move(*key)},
                      std::move(essence)};
}

std::expected<InvokeBody, std::string> decode_protocol_body(std::string_view body_type,
                                                            std::string_view body) {
  // The comparisons are exact, so `body_type` must be a lower-cased essence without parameters, as
  // media_type_essence returns it.
  if (body_type == "application/octet-stream") {
    // Byte pointers of the vector's own type: one block copy rather than a loop converting each char.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    return Bytes(bytes, bytes + body.size());
  }
  if (body_type == "application/json") {
    // The parser rejects empty text, so a JSON request without a body is given an empty object
    // here.
    if (body.empty()) {
      return nlohmann::json::object();
    }
    auto value = parse_json(body);
    if (!value) {
      return Failure(value.error());
    }
    return *std::move(value);
  }
  // A well-formed but unsupported type such as text/plain passes the head and is refused only at
  // this point.
  return Failure("content type " + std::string(body_type) + " is not implemented");
}

std::expected<InvokeRequest, std::string> decode_protocol_request(platform::SchemeRequest request) {
  auto head = decode_protocol_head(request);
  if (!head) {
    return Failure(head.error());
  }
  auto body = decode_protocol_body(head->body_type, request.body);
  if (!body) {
    return Failure(body.error());
  }
  head->request.body = *std::move(body);
  // The request is a member of `head`, not a local variable, so a plain return would copy it, body
  // included.
  return std::move(head->request);
}

// The message names no origin of its own: the caller's URL is the one passed in, not one read from
// the text.
std::expected<InvokeRequest, std::string> decode_message(std::string_view text, const url::Url& current_url) {
  const auto json_error = [](std::string description) { return Failure("JSON error: " + description); };
  auto parsed = parse_json(text);
  if (!parsed) {
    return json_error(parsed.error());
  }
  nlohmann::json& message = *parsed;
  if (!message.is_object()) {
    return json_error("invalid type: " + std::string(message.type_name()) + ", expected an object");
  }
  // The returned pointers lead into `parsed`, so no member may be added or removed while they are
  // in use.
  const auto field = [&](const char* name) -> nlohmann::json* {
    const auto found = message.find(name);
    return found == message.end() ? nullptr : &*found;
  };
  const auto missing = [&](const char* name) {
    return json_error(std::string("missing field `") + name + "`");
  };
  const auto wrong_type = [&](const char* name, const char* expected) {
    return json_error(std::string("invalid type for field `") + name + "`, expected " + expected);
  };

  // The required fields are checked in a fixed order, so a message with several faults reports the
  // first one.
  const nlohmann::json* cmd = field("cmd");
  if (cmd == nullptr) {
    return missing("cmd");
  }
  if (!cmd->is_string()) {
    return wrong_type("cmd", "a string");
  }
  std::uint32_t ids[2] = {};
  const char* id_names[2] = {"callback", "error"};
  for (int i = 0; i < 2; ++i) {
    const nlohmann::json* id = field(id_names[i]);
    if (id == nullptr) {
      return missing(id_names[i]);
    }
    // The parser stores non-negative integers as unsigned, so -1 and 1.0 fail the first test. The
    // range is checked on 64 bits because get<std::uint32_t> would silently cut 4294967296 down to
    // 0.
    if (!id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
      return wrong_type(id_names[i], "an unsigned 32-bit integer");
    }
    ids[i] = id->get<std::uint32_t>();
  }
  // Any JSON value will do, null included; only a missing member is an error. The pointer is not
  // const because the final return moves the payload out.
  nlohmann::json* payload = field("payload");
  if (payload == nullptr) {
    return missing("payload");
  }
  const nlohmann::json* key = field("__SHELL_INVOKE_KEY__");
  if (key == nullptr) {
    return missing("__SHELL_INVOKE_KEY__");
  }
  if (!key->is_string()) {
    return wrong_type("__SHELL_INVOKE_KEY__", "a string");
  }

  platform::Headers headers;
  // Null counts as absent for `options` and for both members read from it.
  if (const nlohmann::json* options = field("options"); options != nullptr && !options->is_null()) {
    if (!options->is_object()) {
      return wrong_type("options", "an object");
    }
    // Only the type of this flag is checked; its value does not reach the result.
    if (const auto blocked = options->find("customProtocolIpcBlocked");
        blocked != options->end() && !blocked->is_boolean() && !blocked->is_null()) {
      return wrong_type("options.customProtocolIpcBlocked", "a boolean");
    }
    if (const auto given = options->find("headers"); given != options->end() && !given->is_null()) {
      if (!given->is_object()) {
        return wrong_type("options.headers", "a map of strings");
      }
      for (const auto& [name, value] : given->items()) {
        if (!value.is_string()) {
          return wrong_type("options.headers", "a map of strings");
        }
        // Names differing only in case stay separate entries. The JSON object iterates in sorted
        // order, so with "X-A" and "x-a" find_header returns the value of "X-A".
        headers.emplace_back(name, value.get<std::string>());
      }
    }
  }
  // Moving the payload out leaves its sibling members intact, so `key` can still be read after it
  // in this list.
  return InvokeRequest{
      cmd->get<std::string>(), ids[0], ids[1], current_url, std::move(*payload), std::move(headers),
      key->get<std::string>()};
}

}  // namespace larkmoor::ipc
