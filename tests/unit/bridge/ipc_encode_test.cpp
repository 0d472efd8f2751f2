/*
 * Pins the exact text that invoke results turn into on two transports: an HTTP-style response for
 * the protocol route and a JavaScript callback call for the message route. Each test wraps a value
 * as a success or an error, hands it to an encoder and compares the output with literal text, so a
 * change in spacing, headers or escaping shows up. Long payloads are also checked backwards: a
 * small reader undoes the single-quote escaping, and what it returns must equal the plain JSON
 * dump. Both encoders are also fed text that is not valid UTF-8.
 */
#include "bridge/ipc/encode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkmoor::ipc {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// A success holds either JSON or raw bytes, and the encoders pick the output form from which one
// it is, so the two overloads of intent stay separate helpers instead of relying on conversions.
InvokeResponse ok_json(nlohmann::json value) {
  return InvokeOk{std::move(value)};
}
InvokeResponse ok_bytes(Bytes bytes) {
  return InvokeOk{std::move(bytes)};
}
InvokeResponse error_json(nlohmann::json value) {
  return InvokeError{std::move(value)};
}

// ---- Protocol transport -------------------------------------------------------------------------------

TEST(EncodeProtocolResponse, EveryOutcomeIsStatus200AndShellResponseTellsThemApart) {
  struct Case {
    std::string what;
    InvokeResponse response;
    std::string shell_response;
    std::string content_type;
    std::string body;
  };
  // JSON null gives the four-character body null while empty bytes give an empty body, so the two
  // stay distinct. The expected byte body passes the length 3 explicitly, because its leading zero
  // byte would otherwise end the string at length 0.
  const Case cases[] = {
      {"ok object", ok_json({{"a", 1}}), "ok", "application/json", R"({"a":1})"},
      {"ok string", ok_json("text"), "ok", "application/json", R"("text")"},
      {"ok null", ok_json(nullptr), "ok", "application/json", "null"},
      {"ok bytes", ok_bytes({0, 255, 10}), "ok", "application/octet-stream", std::string("\x00\xFF\n", 3)},
      {"ok no bytes", ok_bytes({}), "ok", "application/octet-stream", ""},
      {"error text", error_json("boom"), "error", "application/json", R"("boom")"},
      {"error object", error_json({{"code", 1}}), "error", "application/json", R"({"code":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::SchemeResponse answer = encode_protocol_response(c.response);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.body);
    // Each header exactly once: a second Content-Type would leave the page to guess.
    EXPECT_THAT(answer.headers, UnorderedElementsAre(Pair("Access-Control-Allow-Origin", "*"),
                                                     Pair("Access-Control-Expose-Headers", "Shell-Response"),
                                                     Pair("Shell-Response", c.shell_response),
                                                     Pair("Content-Type", c.content_type)));
  }
}

// The matcher is exact, so this also proves that a plain text answer carries no Shell-Response
// header, unlike an encoded invoke result.
TEST(EncodeProtocolResponse, PlainTextAnswersCarryTheCrossOriginHeadersToo) {
  const platform::SchemeResponse answer =
      plain_text_response(500, "Internal Server Error", "missing Origin header");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "missing Origin header");
  EXPECT_THAT(answer.headers, UnorderedElementsAre(Pair("Access-Control-Allow-Origin", "*"),
                                                   Pair("Access-Control-Expose-Headers", "Shell-Response"),
                                                   Pair("Content-Type", "text/plain")));
  EXPECT_THAT(cross_origin_headers(),
              UnorderedElementsAreArray({Pair("Access-Control-Allow-Origin", "*"),
                                         Pair("Access-Control-Expose-Headers", "Shell-Response")}));
}

TEST(EncodeProtocolResponse, TextThatIsNotUtf8IsReplacedNotThrown) {
  // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its own,
  // and the result is needed afterwards.
  platform::SchemeResponse answer;
  ASSERT_NO_THROW(answer = encode_protocol_response(ok_json("a\xFF")));
  // The byte FF cannot occur in UTF-8. EF BF BD is the encoding of U+FFFD, the replacement
  // character. A plain nlohmann dump() throws on such input, so the encoder must ask for
  // replacement.
  EXPECT_EQ(answer.body, "\"a\xEF\xBF\xBD\"");
  ASSERT_NO_THROW(answer = encode_protocol_response(error_json({{"message", "\xC0"}})));
  EXPECT_EQ(nlohmann::json::parse(answer.body), (nlohmann::json{{"message", "\xEF\xBF\xBD"}}));
}

// ---- Message transport --------------------------------------------------------------------------------

constexpr std::uint32_t kCallback = 7;
// The largest 32-bit unsigned value: an id that passed through a signed type would be printed as
// -1.
constexpr std::uint32_t kError = 4294967295u;

TEST(EncodeCallbackScript, RunsTheSuccessOrTheErrorCallbackWithTheValue) {
  struct Case {
    std::string what;
    InvokeResponse response;
    std::string script;
  };
  // A script is text, so bytes {0, 1, 255} travel as the decimal list [0,1,255] without spaces,
  // and empty bytes give [] and not null.
  const Case cases[] = {
      {"ok object", ok_json({{"a", 1}}), R"(window.__SHELL_INTERNALS__.runCallback(7, {"a":1}))"},
      {"ok null", ok_json(nullptr), R"(window.__SHELL_INTERNALS__.runCallback(7, null))"},
      {"raw bytes become an array of numbers", ok_bytes({0, 1, 255}),
       R"(window.__SHELL_INTERNALS__.runCallback(7, [0,1,255]))"},
      {"no raw bytes", ok_bytes({}), R"(window.__SHELL_INTERNALS__.runCallback(7, []))"},
      {"error", error_json("boom"), R"(window.__SHELL_INTERNALS__.runCallback(4294967295, "boom"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encode_callback_script(c.response, kCallback, kError), c.script);
  }
}

// A JSON text of exactly `size` bytes: an array, an object or a string of filler characters.
nlohmann::json value_of_size(char shape, std::size_t size, char filler = 'x') {
  // Each shape subtracts its own punctuation: 4 bytes for the array, 8 for the object, 2 for the
  // string. An array of size 10240 thus holds 10236 fillers. The size must be at least that
  // overhead, or the unsigned subtraction wraps. The byte count holds only for fillers that JSON
  // writes as one byte, such as 'x'.
  switch (shape) {
    case '[':
      return nlohmann::json::array({std::string(size - 4, filler)});  // ["..."]
    case '{':
      return nlohmann::json{{"k", std::string(size - 8, filler)}};  // {"k":"..."}
    default:
      return std::string(size - 2, filler);  // "..."
  }
}

// Reads the JavaScript single-quoted string literal at the start of `text` (escapes limited to \\ and \'),
// returning its value and what follows it; nothing when the literal is malformed or never ends.
std::optional<std::pair<std::string, std::string>> read_js_literal(std::string_view text) {
  if (!text.starts_with('\'')) {
    return std::nullopt;
  }
  // Collects the unescaped value. For 'it\'s')) the result is the pair of it's and )).
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      return std::pair(value, std::string(text.substr(i + 1)));
    }
    // A raw line break cannot stand inside a single-quoted JavaScript literal.
    if (c == '\n' || c == '\r') {
      return std::nullopt;
    }
    // Any other escape is rejected, so an encoder that left a JSON \n or \" undoubled is caught
    // here. The ++i below consumes the escaped character, which keeps an escaped quote from ending
    // the literal.
    if (c == '\\') {
      if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '\'')) {
        return std::nullopt;
      }
      value.push_back(text[++i]);
      continue;
    }
    value.push_back(c);
  }
  return std::nullopt;
}

TEST(EncodeCallbackScript, OnlyLongObjectsAndArraysGoThroughJsonParse) {
  struct Case {
    char shape;
    std::size_t size;
    bool through_json_parse;
  };
  // The limit is inclusive: 10240 bytes are still written inline and 10241 go through JSON.parse.
  // Strings stay inline at each size tried.
  const Case cases[] = {
      {'[', 10240, false}, {'[', 10241, true},  {'{', 10240, false}, {'{', 10241, true},
      {'"', 10240, false}, {'"', 10241, false}, {'"', 50000, false}, {'[', 50000, true},
  };
  const std::string prefix = "window.__SHELL_INTERNALS__.runCallback(7, ";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.shape) + " " + std::to_string(c.size));
    const nlohmann::json value = value_of_size(c.shape, c.size);
    // Checks the fixture itself first, since one byte too many or too few would make the boundary
    // rows meaningless.
    ASSERT_EQ(value.dump().size(), c.size);
    const std::string script = encode_callback_script(ok_json(value), kCallback, kError);
    ASSERT_TRUE(script.starts_with(prefix)) << script.substr(0, 80);
    const std::string_view argument = std::string_view(script).substr(prefix.size());
    if (c.through_json_parse) {
      ASSERT_TRUE(argument.starts_with("JSON.parse(")) << argument.substr(0, 80);
      // 11 is the length of "JSON.parse(". After the literal, one parenthesis closes that call and
      // the other closes runCallback.
      const auto literal = read_js_literal(argument.substr(11));
      ASSERT_TRUE(literal.has_value());
      EXPECT_EQ(literal->first, value.dump());
      EXPECT_EQ(literal->second, "))");
    } else {
      EXPECT_EQ(argument, value.dump() + ")");
    }
  }
}

TEST(EncodeCallbackScript, JsonParseFormEscapesBackslashesAndSingleQuotes) {
  // Texts that need escaping in JSON and in a single-quoted literal, padded over the threshold.
  const nlohmann::json value = {
      {"quote", "it's"},
      {"backslash", "a\\b"},
      {"escaped quote then backslash", "\\'\\"},
      {"double quote", "say \"hi\""},
      {"newline", "line\nbreak"},
      {"unicode", "\xE2\x80\xA8 \xC3\xA9"},
      {"padding", std::string(10240, '\'')},
  };
  const std::string script = encode_callback_script(error_json(value), kCallback, kError);
  const std::string prefix = "window.__SHELL_INTERNALS__.runCallback(4294967295, JSON.parse(";
  ASSERT_TRUE(script.starts_with(prefix)) << script.substr(0, 80);
  const auto literal = read_js_literal(std::string_view(script).substr(prefix.size()));
  ASSERT_TRUE(literal.has_value()) << "not one well-formed single-quoted literal";
  EXPECT_EQ(literal->second, "))");
  // Undoing only the outer layer must give back the JSON text; parsing that text then undoes the
  // inner one.
  EXPECT_EQ(literal->first, value.dump());
  EXPECT_EQ(nlohmann::json::parse(literal->first), value);
}

TEST(EncodeCallbackScript, TextThatIsNotUtf8IsReplacedNotThrown) {
  std::string script;
  ASSERT_NO_THROW(script = encode_callback_script(ok_json({{"name", "a\xFF"}}), kCallback, kError));
  EXPECT_EQ(script, "window.__SHELL_INTERNALS__.runCallback(7, {\"name\":\"a\xEF\xBF\xBD\"})");
  ASSERT_NO_THROW(script = encode_callback_script(error_json("\xC3"), kCallback, kError));
  EXPECT_EQ(script, "window.__SHELL_INTERNALS__.runCallback(4294967295, \"\xEF\xBF\xBD\")");
  // Above the threshold too.
  ASSERT_NO_THROW(script =
                      encode_callback_script(ok_json(value_of_size('[', 20000, '\xFF')), kCallback, kError));
  // Only the start is compared: each of the 19996 filler bytes grows to three when replaced.
  EXPECT_TRUE(script.starts_with("window.__SHELL_INTERNALS__.runCallback(7, JSON.parse('[\"\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace larkmoor::ipc
