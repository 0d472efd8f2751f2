/*
 * Writes a command's outcome in the form each transport needs: a scheme response, or a script that
 * calls back into the page. Raw bytes stay raw in the first and become JSON in the second. JSON
 * values pass through dump, so both transports treat malformed UTF-8 alike.
 */
#include "bridge/ipc/encode.hpp"

namespace larkmoor::ipc {
namespace {

// Texts that reach a result may hold bytes that are not UTF-8; they are replaced rather than thrown on.
std::string dump(const nlohmann::json& value) {
  // An indent of -1 gives compact text on one line, and false leaves non-ASCII characters
  // unescaped.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_text_of(const InvokeBody& body) {
  if (const auto* json = std::get_if<nlohmann::json>(&body)) {
    return dump(*json);
  }
  // The message transport carries no raw bytes: they become an array of numbers.
  return dump(nlohmann::json(std::get<Bytes>(body)));
}

}  // namespace

platform::Headers cross_origin_headers() {
  return {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "Shell-Response"}};
}

platform::SchemeResponse plain_text_response(int status, std::string reason, std::string body) {
  platform::SchemeResponse response{status, std::move(reason), cross_origin_headers(), std::move(body)};
  response.headers.emplace_back("Content-Type", "text/plain");
  return response;
}

platform::SchemeResponse encode_protocol_response(const InvokeResponse& response) {
  platform::SchemeResponse answer{200, "OK", cross_origin_headers(), {}};
  if (const auto* ok = std::get_if<InvokeOk>(&response)) {
    answer.headers.emplace_back("Shell-Response", "ok");
    if (const auto* bytes = std::get_if<Bytes>(&ok->value)) {
      answer.headers.emplace_back("Content-Type", "application/octet-stream");
      answer.body.assign(bytes->begin(), bytes->end());
    } else {
      answer.headers.emplace_back("Content-Type", "application/json");
      answer.body = dump(std::get<nlohmann::json>(ok->value));
    }
  } else {
    answer.headers.emplace_back("Shell-Response", "error");
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body = dump(std::get<InvokeError>(response).value);
  }
  return answer;
}

std::string json_expression(const std::string& json_text) {
  // Strings and numbers stay literals at any length.
  if (json_text.size() <= kJsonParseThreshold ||
      (!json_text.starts_with('{') && !json_text.starts_with('['))) {
    return json_text;
  }
  std::string quoted = "JSON.parse('";
  // JSON.parse('') takes 14 characters, which leaves room for 18 escapes before the string has to
  // grow.
  quoted.reserve(json_text.size() + 32);
  for (char c : json_text) {
    // The page reads this text twice, as a JavaScript string and then as JSON. A JSON escape \n is
    // therefore written \\n, which the first reading turns back into \n. Raw control characters
    // need no care, since dump has already escaped them.
    if (c == '\\' || c == '\'') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  quoted += "')";
  return quoted;
}

std::string encode_callback_script(const InvokeResponse& response, std::uint32_t callback,
                                   std::uint32_t error) {
  const auto* ok = std::get_if<InvokeOk>(&response);
  // With callback 7 and error 8, a failed command runs only 8.
  const std::uint32_t id = ok != nullptr ? callback : error;
  const std::string value =
      ok != nullptr ? json_text_of(ok->value) : dump(std::get<InvokeError>(response).value);
  return "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(id) + ", " + json_expression(value) + ")";
}

}  // namespace larkmoor::ipc
