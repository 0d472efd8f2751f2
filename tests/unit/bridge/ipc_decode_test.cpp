/*
 * Checks the two ways an invoke request is decoded: from a POST on a custom scheme, whose headers
 * carry the key, origin and callback ids, and from a single JSON message text. Both produce an
 * InvokeRequest or an error string, and most cases compare the exact wording of the error. Scheme
 * cases edit the headers, body or URL of one valid request through post(). Where the JSON library
 * words an error, the expected text comes from running that library on the same input, so the
 * cases do not hard-code its messages.
 */
#include "bridge/ipc/decode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkmoor::ipc {
namespace {

using platform::Headers;
using platform::SchemeRequest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The JSON reader's own words for a text it refuses; decoding hands them to the page unchanged.
std::string reader_description(std::string_view text) {
  // The library's base exception is caught, so a syntax error and the range error for a number
  // such as 1e999 both yield their text.
  try {
    const auto parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return error.what();
  }
  // Reached when the parse succeeds, which means the case itself is wrong. ADD_FAILURE marks the
  // test as failed without returning, so it can be used in a function that returns a value, where
  // FAIL cannot.
  ADD_FAILURE() << "the reader accepts " << text;
  return {};
}

// The two ids differ, so a decoder that swapped callback and error would be caught.
const Headers kValidHeaders = {{"Content-Type", "application/json"},
                               {"Shell-Invoke-Key", "k3y"},
                               {"Origin", "shell://localhost"},
                               {"Shell-Callback", "1"},
                               {"Shell-Error", "2"}};

// Replaces (or, without a value, removes) one header of an otherwise valid request.
struct HeaderEdit {
  // Compared with the names in kValidHeaders exactly, letter case included. A name not found there
  // is simply added.
  std::string name;
  // An empty string is not the same as nothing: it keeps the header, with an empty value.
  std::optional<std::string> value;
};

// Applies the edits in order to a copy of kValidHeaders, so cases cannot affect one another. A
// replaced header moves to the end of the list.
SchemeRequest post(const std::vector<HeaderEdit>& edits, std::string body = "{}",
                   std::string url = "ipc://localhost/plugin%3Aapp%7Cversion") {
  Headers headers = kValidHeaders;
  for (const HeaderEdit& edit : edits) {
    // The old header has to go first. If it stayed, it would stand ahead of the new one, and since
    // the decoder takes the first of a repeated header, the edit would have no effect.
    std::erase_if(headers, [&](const auto& header) { return header.first == edit.name; });
    if (edit.value) {
      headers.emplace_back(edit.name, *edit.value);
    }
  }
  return SchemeRequest{"main", "POST", std::move(url), std::move(headers), std::move(body)};
}

// The error text, or a marker that cannot equal any error.
std::string error_of(const std::expected<InvokeRequest, std::string>& decoded) {
  // Calling error() on a result that holds a value is undefined behaviour, so success has to be
  // ruled out first.
  return decoded ? "(decoded)" : decoded.error();
}

// The length comes from the view, so NUL bytes inside the text are copied too.
Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// ---- Protocol transport -------------------------------------------------------------------------------

TEST(DecodeProtocolRequest, ValidRequestFillsEveryField) {
  const SchemeRequest request = post({{"X-Extra", "kept"}}, R"({"label":"main"})");
  const auto decoded = decode_protocol_request(request);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->command, "plugin:app|version");
  EXPECT_EQ(decoded->callback, 1u);
  EXPECT_EQ(decoded->error, 2u);
  // No slash is added here: shell is not one of the URL standard's special schemes, so an empty
  // path stays empty. An https origin would serialize with a trailing slash.
  EXPECT_EQ(decoded->url.serialize(), "shell://localhost");
  EXPECT_EQ(decoded->body, InvokeBody(nlohmann::json{{"label", "main"}}));
  EXPECT_EQ(decoded->invoke_key, "k3y");
  // Commands read their own headers (the channel fetch reads Shell-Channel-Id), so all of them travel on.
  EXPECT_EQ(decoded->headers, request.headers);
}

TEST(DecodeProtocolRequest, HeaderNamesAreMatchedWithoutRegardToCase) {
  SchemeRequest request = post({});
  for (auto& [name, value] : request.headers) {
    // Lowercases ASCII letters only: 'S' is 83 and becomes 115, which is 's', while the hyphens
    // pass through unchanged.
    std::ranges::transform(name, name.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  }
  request.headers.emplace_back("SHELL-CALLBACK", "99");  // only the first of a repeated header counts
  const auto decoded = decode_protocol_request(request);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->callback, 1u);
  EXPECT_EQ(decoded->error, 2u);
  EXPECT_EQ(decoded->invoke_key, "k3y");
}

TEST(DecodeProtocolRequest, CommandIsThePercentDecodedPathWithInvalidUtf8Replaced) {
  struct Case {
    std::string url;
    std::string command;
  };
  // The query and fragment are cut off before the command is read, and an encoded slash decodes
  // like any other character, so a/b%2Fc becomes a/b/c. The byte FF never occurs in UTF-8 and
  // turns into U+FFFD, written EF BF BD. That expected literal is split in two because the
  // following b is a hex digit and would otherwise be read as part of the last escape.
  const Case cases[] = {
      {"ipc://localhost/plugin%3Aapp%7Cversion", "plugin:app|version"},
      {"ipc://localhost/plugin:window|set_focus", "plugin:window|set_focus"},
      {"ipc://localhost/plugin%3Aapp%7Cversion?x=1#frag", "plugin:app|version"},
      {"ipc://localhost/a%20b", "a b"},
      {"ipc://localhost/a/b%2Fc", "a/b/c"},
      {"ipc://localhost/", ""},
      {"ipc://localhost/%E2%82%AC", "\xE2\x82\xAC"},
      {"ipc://localhost/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated sequence is one replacement; a byte that can never start one is one each.
      {"ipc://localhost/%E2%82x", "\xEF\xBF\xBDx"},
      {"ipc://localhost/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto decoded = decode_protocol_request(post({}, "{}", c.url));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->command, c.command);
  }
}

TEST(DecodeProtocolRequest, ContentTypeDecidesHowTheBodyIsRead) {
  struct Case {
    std::optional<std::string> content_type;  // nothing: no Content-Type header
    std::string body;
    std::optional<InvokeBody> decoded;  // nothing: decoding fails with `error`
    std::string error;
  };
  // The explicit length is needed because the text begins with a NUL, which would otherwise end it
  // at once. The bytes are neither JSON nor valid UTF-8, so they survive only if the decoder takes
  // them as they are.
  const std::string raw("\x00\xFF{\n", 4);
  // Without a Content-Type the body is raw bytes, even when it looks like JSON. Under the JSON
  // type, a body of no bytes reads as an empty object. Parameters, letter case and surrounding
  // whitespace do not change the type. A well-formed type that is not supported is named in
  // lowercase without its parameters, so "TEXT/Plain; charset=utf-8" is reported as text/plain,
  // while a malformed one gets the general error. In the expected values, json{1} is the array
  // [1], not the number.
  const Case cases[] = {
      {std::nullopt, raw, InvokeBody(bytes_of(raw)), ""},
      {std::nullopt, "{}", InvokeBody(bytes_of("{}")), ""},
      {"application/octet-stream", raw, InvokeBody(bytes_of(raw)), ""},
      {"application/octet-stream", "", InvokeBody(Bytes{}), ""},
      {"application/json", R"({"a":[1,2]})", InvokeBody(nlohmann::json{{"a", {1, 2}}}), ""},
      {"application/json", "", InvokeBody(nlohmann::json::object()), ""},
      {"application/json", "null", InvokeBody(nlohmann::json(nullptr)), ""},
      {"application/json", R"("text")", InvokeBody(nlohmann::json("text")), ""},
      {"application/json; charset=utf-8", "[1]", InvokeBody(nlohmann::json{1}), ""},
      {"Application/JSON", "[1]", InvokeBody(nlohmann::json{1}), ""},
      {" application/json\t", "[1]", InvokeBody(nlohmann::json{1}), ""},
      {"application/json;", "[1]", InvokeBody(nlohmann::json{1}), ""},
      // Only a body of no bytes at all counts as empty.
      {"application/json", "  ", std::nullopt, reader_description("  ")},
      {"application/json", "{bad", std::nullopt, reader_description("{bad")},
      {"application/json", "{}x", std::nullopt, reader_description("{}x")},
      {"application/json", "\"\xFF\"", std::nullopt, reader_description("\"\xFF\"")},
      {"text/html", "<p>", std::nullopt, "content type text/html is not implemented"},
      {"TEXT/Plain; charset=utf-8", "x", std::nullopt, "content type text/plain is not implemented"},
      {"", "{}", std::nullopt, "unknown content type"},
      {"json", "{}", std::nullopt, "unknown content type"},
      {"application/", "{}", std::nullopt, "unknown content type"},
      {"/json", "{}", std::nullopt, "unknown content type"},
      {"appli cation/json", "{}", std::nullopt, "unknown content type"},
      {"application /json", "{}", std::nullopt, "unknown content type"},
      {"application/js(on", "{}", std::nullopt, "unknown content type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type.value_or("(no Content-Type)"));
    const auto decoded = decode_protocol_request(post({{"Content-Type", c.content_type}}, c.body));
    if (c.decoded) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(decoded->body, *c.decoded);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

// A media type's subtype runs to ";" and loses only its trailing whitespace; a blank after the "/" leaves
// no token, so the header is no media type at all rather than a JSON one.
TEST(DecodeProtocolRequest, BlankAfterTheSlashIsNoMediaType) {
  for (const std::string content_type : {"application/ json", "text/ html"}) {
    SCOPED_TRACE(content_type);
    EXPECT_EQ(error_of(decode_protocol_request(post({{"Content-Type", content_type}}))),
              "unknown content type");
  }
}

// The reader refuses a number too large for a double with an exception of its own kind, not a parse error.
// Any page can send one, before its invoke key is even looked at: it must come back as the decoding error,
// never escape from the decoder.
TEST(DecodeProtocolRequest, NumberTooLargeForTheReaderIsADecodingError) {
  for (const std::string body : {"1e999", "[-1e999]", R"({"rid":7.5e99999})"}) {
    SCOPED_TRACE(body);
    // The optional allows the assignment inside EXPECT_NO_THROW. If the call throws, it stays
    // empty and the comparison below is skipped instead of reading a result that was never
    // produced.
    std::optional<std::expected<InvokeRequest, std::string>> decoded;
    EXPECT_NO_THROW(decoded = decode_protocol_request(post({{"Origin", "https://evil.test"}}, body)));
    if (decoded) {
      EXPECT_EQ(error_of(*decoded), reader_description(body));
    }
  }
}

TEST(DecodeProtocolRequest, InvokeKeyMustBePresentAndVisibleAscii) {
  struct Case {
    std::optional<std::string> value;
    bool ok;
    std::string outcome;  // the key, or the error text
  };
  const std::string not_a_string = "Shell invoke key header value must be a string";
  // Space, tab and the printable ASCII characters pass, while DEL, newline, NUL and bytes above 7F
  // are refused. An empty header counts as present and gives an empty key. Decoding only extracts
  // the key and returns it unchanged; it does not judge whether it is the right one. The NUL case
  // needs its explicit length of 3, or the string would end after the k.
  const Case cases[] = {
      {"AbC.-:+=^!/*?&<>()[]{}@%$#", true, "AbC.-:+=^!/*?&<>()[]{}@%$#"},
      {"a\tb c~", true, "a\tb c~"},
      {"", true, ""},
      {std::nullopt, false, "missing Shell-Invoke-Key header"},
      {"key\x7F", false, not_a_string},
      {"key\n", false, not_a_string},
      {std::string("k\0y", 3), false, not_a_string},
      {"k\xC3\xA9y", false, not_a_string},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    const auto decoded = decode_protocol_request(post({{"Shell-Invoke-Key", c.value}}));
    if (c.ok) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(decoded->invoke_key, c.outcome);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), c.outcome);
    }
  }
}

TEST(DecodeProtocolRequest, OriginMustBeAVisibleAsciiUrl) {
  struct Case {
    std::optional<std::string> value;
    std::string outcome;  // the parsed URL's serialization, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"https://app.example.com", "https://app.example.com/", true},
      {"shell://localhost", "shell://localhost", true},
      {"https://EXAMPLE.com:443", "https://example.com/", true},
      {std::nullopt, "missing Origin header", false},
      {"https://example.com\x01", "Origin header value must be a string", false},
      {"https://ex\xC3\xA4mple.com", "Origin header value must be a string", false},
      {"null", "Origin header is not a valid URL", false},
      {"", "Origin header is not a valid URL", false},
      {"//example.com", "Origin header is not a valid URL", false},
      {"https://ex ample.com", "Origin header is not a valid URL", false},
      {"https://example.com:99999", "Origin header is not a valid URL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    const auto decoded = decode_protocol_request(post({{"Origin", c.value}}));
    if (c.ok) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(decoded->url.serialize(), c.outcome);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), c.outcome);
    }
  }
}

TEST(DecodeProtocolRequest, CallbackIdsAreUnsigned32BitDecimalTexts) {
  struct Header {
    std::string name;
    std::string missing;
    std::string not_a_string;
    std::string not_numeric;
    // Names the field this header fills, so that one table of values can be run against both ids.
    std::uint32_t InvokeRequest::*field;
  };
  const Header headers[] = {
      {"Shell-Callback", "missing Shell-Callback header", "Shell callback header value must be a string",
       "Shell callback header value must be a numeric string", &InvokeRequest::callback},
      {"Shell-Error", "missing Shell-Error header", "Shell error header value must be a string",
       "Shell error header value must be a numeric string", &InvokeRequest::error},
  };
  enum class Expect { kId, kMissing, kNotAString, kNotNumeric };
  struct Case {
    std::optional<std::string> value;
    Expect expect;
    // Read only when the case expects kId.
    std::uint32_t id = 0;
  };
  // The largest id is 4294967295, which is 2^32 - 1; one more must fail and not wrap to 0. The
  // value 18446744073709551621 is 2^64 + 5, so a parser that wrapped at 64 bits would read it as
  // 5. Leading zeros are harmless at any length tried here, and a single plus sign is allowed, but
  // a minus is refused even before zero. A tab is a permitted header character, so a tab before
  // the 5 fails as not numeric, whereas DEL fails the earlier character check.
  const Case cases[] = {
      {"5", Expect::kId, 5},
      {"+5", Expect::kId, 5},
      {"0", Expect::kId, 0},
      {"007", Expect::kId, 7},
      {"4294967295", Expect::kId, 4294967295u},
      {"+4294967295", Expect::kId, 4294967295u},
      {"00000000004294967295", Expect::kId, 4294967295u},
      {std::nullopt, Expect::kMissing},
      {"-5", Expect::kNotNumeric},
      {"-0", Expect::kNotNumeric},
      {"+", Expect::kNotNumeric},
      {"-", Expect::kNotNumeric},
      {"++5", Expect::kNotNumeric},
      {"", Expect::kNotNumeric},
      {"4294967296", Expect::kNotNumeric},
      {"18446744073709551621", Expect::kNotNumeric},
      {"0x5", Expect::kNotNumeric},
      {" 5", Expect::kNotNumeric},
      {"5 ", Expect::kNotNumeric},
      {"\t5", Expect::kNotNumeric},
      {"5.0", Expect::kNotNumeric},
      {"1e3", Expect::kNotNumeric},
      {"5\x7F", Expect::kNotAString},
      {"\xEF\xBC\x95", Expect::kNotAString},  // a fullwidth digit five
  };
  for (const Header& header : headers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(header.name + ": " + c.value.value_or("(missing)"));
      const auto decoded = decode_protocol_request(post({{header.name, c.value}}));
      switch (c.expect) {
        case Expect::kId:
          // A failed ASSERT leaves the whole test, so the remaining values and the second header
          // are not tried after it.
          ASSERT_TRUE(decoded.has_value()) << decoded.error();
          EXPECT_EQ((*decoded).*header.field, c.id);
          break;
        case Expect::kMissing:
          EXPECT_EQ(error_of(decoded), header.missing);
          break;
        case Expect::kNotAString:
          EXPECT_EQ(error_of(decoded), header.not_a_string);
          break;
        case Expect::kNotNumeric:
          EXPECT_EQ(error_of(decoded), header.not_numeric);
          break;
      }
    }
  }
}

TEST(DecodeProtocolRequest, TheEarliestFailingStepNamesTheError) {
  struct Case {
    std::string what;
    std::vector<HeaderEdit> edits;
    std::string body;
    std::string error;
  };
  // Each case breaks at least two steps at once, and the error shows which one ran first. Together
  // they fix the order: syntax of the content type, invoke key, origin, callback, error, and last
  // the body, where an unsupported type is also refused. Moving a step in the decoder changes the
  // error a page receives.
  const Case cases[] = {
      {"bad content type before missing key",
       {{"Content-Type", "nonsense"}, {"Shell-Invoke-Key", std::nullopt}},
       "{}",
       "unknown content type"},
      {"an unsupported content type is refused only after the headers",
       {{"Content-Type", "text/html"}, {"Shell-Invoke-Key", std::nullopt}},
       "{}",
       "missing Shell-Invoke-Key header"},
      {"key before origin",
       {{"Shell-Invoke-Key", std::nullopt}, {"Origin", std::nullopt}},
       "{}",
       "missing Shell-Invoke-Key header"},
      {"invalid key before origin",
       {{"Shell-Invoke-Key", "\x01"}, {"Origin", "null"}},
       "{}",
       "Shell invoke key header value must be a string"},
      {"origin before callback",
       {{"Origin", "null"}, {"Shell-Callback", std::nullopt}},
       "{}",
       "Origin header is not a valid URL"},
      {"callback before error",
       {{"Shell-Callback", "-1"}, {"Shell-Error", std::nullopt}},
       "{}",
       "Shell callback header value must be a numeric string"},
      {"error before body",
       {{"Shell-Error", "x"}},
       "{bad",
       "Shell error header value must be a numeric string"},
      {"every header missing",
       {{"Shell-Invoke-Key", std::nullopt},
        {"Origin", std::nullopt},
        {"Shell-Callback", std::nullopt},
        {"Shell-Error", std::nullopt}},
       "{bad",
       "missing Shell-Invoke-Key header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_protocol_request(post(c.edits, c.body));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

// ---- Message transport --------------------------------------------------------------------------------

const url::Url kPageUrl = *url::parse("https://app.example.com/chat?x=1");

TEST(DecodeMessage, ValidMessagesBecomeRequestsOnThePageUrl) {
  struct Case {
    std::string text;
    std::uint32_t callback;
    std::uint32_t error;
    nlohmann::json payload;
    Headers headers;
  };
  // Ids 0 and 4294967295 cover both ends of the range. Options may be absent, null or empty, null
  // headers count as none, and an unknown member is ignored. A payload of null is a valid value,
  // unlike a missing payload.
  const Case cases[] = {
      {R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{"a":1},"__SHELL_INVOKE_KEY__":"k3y"})",
       1,
       2,
       nlohmann::json{{"a", 1}},
       {}},
      {R"({"cmd":"plugin:app|version","callback":0,"error":4294967295,"payload":null,"options":null,)"
       R"("__SHELL_INVOKE_KEY__":"k3y"})",
       0,
       4294967295u,
       nullptr,
       {}},
      {R"({"cmd":"plugin:app|version","callback":3,"error":4,"payload":[1,2,255],"options":{},)"
       R"("__SHELL_INVOKE_KEY__":"k3y","unknown":true})",
       3,
       4,
       nlohmann::json{1, 2, 255},
       {}},
      {R"({"cmd":"plugin:app|version","callback":5,"error":6,"payload":"s","options":{"headers":)"
       R"({"Shell-Channel-Id":"0","X-Other":"y"},"customProtocolIpcBlocked":true},"__SHELL_INVOKE_KEY__":"k3y"})",
       5,
       6,
       "s",
       {{"Shell-Channel-Id", "0"}, {"X-Other", "y"}}},
      {R"({"cmd":"plugin:app|version","callback":7,"error":8,"payload":{},"options":{"headers":null,)"
       R"("customProtocolIpcBlocked":false},"__SHELL_INVOKE_KEY__":"k3y"})",
       7,
       8,
       nlohmann::json::object(),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The page URL is supplied by the caller, not by the message, and is expected back whole, with
    // its path and query.
    const auto decoded = decode_message(c.text, kPageUrl);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->command, "plugin:app|version");
    EXPECT_EQ(decoded->callback, c.callback);
    EXPECT_EQ(decoded->error, c.error);
    EXPECT_EQ(decoded->url, kPageUrl);
    // The message transport carries JSON only: an array of numbers stays an array.
    EXPECT_EQ(decoded->body, InvokeBody(c.payload));
    // Order matters if the headers are compared as a list. The two names are already in
    // alphabetical order, which is also the order in which the JSON library's default object keeps
    // its keys.
    EXPECT_EQ(decoded->headers, c.headers);
    EXPECT_EQ(decoded->invoke_key, "k3y");
  }
}

TEST(DecodeMessage, TextThatIsNoJsonFailsWithTheReaderDescription) {
  // Empty text is an error here, whereas an empty scheme body of JSON type reads as an empty
  // object. Invalid UTF-8 inside a string is refused too, not replaced as it is in the command
  // path of a scheme URL.
  for (const std::string text :
       {"", "not json", "{", R"({"cmd":"x"} trailing)", "\"\xFF\"", "{\"cmd\":\"\xC0\"}"}) {
    SCOPED_TRACE(text);
    const auto decoded = decode_message(text, kPageUrl);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "JSON error: " + reader_description(text));
  }
}

TEST(DecodeMessage, NumberTooLargeForTheReaderIsAJsonError) {
  // The number stands alone, inside the payload and in a typed member. In all three the reading of
  // the text fails before the members are examined, so even the bad callback is reported in the
  // reader's words and not as a mistyped member.
  const std::string texts[] = {
      "1e999",
      R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":[1e999],"__SHELL_INVOKE_KEY__":"k"})",
      R"({"cmd":"plugin:app|version","callback":1e999,"error":2,"payload":{},"__SHELL_INVOKE_KEY__":"k"})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::optional<std::expected<InvokeRequest, std::string>> decoded;
    EXPECT_NO_THROW(decoded = decode_message(text, kPageUrl));
    if (decoded) {
      EXPECT_EQ(error_of(*decoded), "JSON error: " + reader_description(text));
    }
  }
}

TEST(DecodeMessage, MissingOrMistypedMembersFailNamingTheMember) {
  const nlohmann::json valid = {{"cmd", "plugin:app|version"},
                                {"callback", 1},
                                {"error", 2},
                                {"payload", nlohmann::json::object()},
                                {"options", {{"headers", {{"a", "b"}}}, {"customProtocolIpcBlocked", false}}},
                                {"__SHELL_INVOKE_KEY__", "k3y"}};
  // Shows that the unchanged message decodes, so each failure below comes from the one member that
  // was altered.
  ASSERT_TRUE(decode_message(valid.dump(), kPageUrl).has_value());

  struct Case {
    nlohmann::json::json_pointer member;
    std::optional<nlohmann::json> value;  // nothing: the member is removed
    std::string named;                    // what the error text mentions
  };
  using Pointer = nlohmann::json::json_pointer;
  // An id must be written as an integer, so 1.0 fails although its value is whole. The range has
  // to be checked before narrowing to 32 bits: 4294967296 would wrap to 0 and -4294967295 to 1,
  // both of which look like valid ids. Removing options is not among the cases because that member
  // may be absent.
  const Case cases[] = {
      {Pointer("/cmd"), std::nullopt, "cmd"},
      {Pointer("/cmd"), 5, "cmd"},
      {Pointer("/cmd"), nullptr, "cmd"},
      {Pointer("/callback"), std::nullopt, "callback"},
      {Pointer("/callback"), -1, "callback"},
      {Pointer("/callback"), 4294967296u, "callback"},
      {Pointer("/callback"), 1.5, "callback"},
      {Pointer("/callback"), 1.0, "callback"},
      {Pointer("/callback"), "1", "callback"},
      {Pointer("/callback"), true, "callback"},
      {Pointer("/error"), std::nullopt, "error"},
      {Pointer("/error"), 4294967296u, "error"},
      {Pointer("/error"), -4294967295, "error"},
      {Pointer("/payload"), std::nullopt, "payload"},
      {Pointer("/__SHELL_INVOKE_KEY__"), std::nullopt, "__SHELL_INVOKE_KEY__"},
      {Pointer("/__SHELL_INVOKE_KEY__"), 5, "__SHELL_INVOKE_KEY__"},
      {Pointer("/options"), "x", "options"},
      {Pointer("/options"), nlohmann::json::array(), "options"},
      {Pointer("/options/headers"), "x", "headers"},
      {Pointer("/options/headers"), nlohmann::json::array({"a"}), "headers"},
      {Pointer("/options/headers"), {{"a", 1}}, "headers"},
      {Pointer("/options/customProtocolIpcBlocked"), "yes", "customProtocolIpcBlocked"},
      {Pointer("/options/customProtocolIpcBlocked"), 1, "customProtocolIpcBlocked"},
  };
  for (const Case& c : cases) {
    nlohmann::json message = valid;
    if (c.value) {
      message[c.member] = *c.value;
    } else {
      // The library's erase takes a key, not a JSON pointer, so the parent is looked up first. For
      // /cmd the parent is the whole message and back() is cmd.
      message[c.member.parent_pointer()].erase(c.member.back());
    }
    SCOPED_TRACE(message.dump());
    const auto decoded = decode_message(message.dump(), kPageUrl);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_THAT(decoded.error(), StartsWith("JSON error: "));
    EXPECT_THAT(decoded.error(), HasSubstr(c.named));
  }
}

TEST(DecodeMessage, MessagesThatAreNoObjectsFail) {
  // These texts are valid JSON, so the reader accepts them and the failure comes from the check of
  // the message's shape. Only the prefix of the error is compared.
  for (const std::string text : {"[]", "null", "5", R"("cmd")", "true"}) {
    SCOPED_TRACE(text);
    const auto decoded = decode_message(text, kPageUrl);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_THAT(decoded.error(), StartsWith("JSON error: "));
  }
}

// ---- Both transports ------------------------------------------------------------------------------------

std::string nested(std::size_t depth, std::string_view inner = "") {
  // With nothing inside, nested(2) gives [[]], which is two levels deep.
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The innermost object needs a value to be valid JSON, hence the 1: nested_objects(2) gives
// {"a":{"a":1}}.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += R"({"a":)";
  }
  return text + "1" + std::string(depth, '}');
}

// The payload is pasted in as raw text and not built as a JSON value, so that texts with unclosed
// brackets can be sent as well.
std::string message_with_payload(const std::string& payload) {
  return R"({"cmd":"plugin:app|version","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"x","payload":)" +
         payload + "}";
}

TEST(DecodeJson, NestingIsLimitedOnBothTransports) {
  const std::string too_deep = "arrays and objects nested deeper than 128 levels";
  // The run of a million opening brackets is not even complete JSON, yet the depth error is
  // expected, so the depth check must answer before the reader can complain about the missing
  // ends. In the last case an escaped quote stands between the two runs of brackets: a scan that
  // took it for the end of the string would count the thousand braces after it as nesting.
  const struct {
    std::string payload;
    bool accepted;
  } cases[] = {
      // The message object is one level: its payload may nest 127 more.
      {nested(kMaxJsonDepth - 1), true},
      {nested(kMaxJsonDepth), false},
      {nested_objects(kMaxJsonDepth - 1), true},
      {nested_objects(kMaxJsonDepth), false},
      // A frame's hostile message: a million levels, refused at once, nothing built.
      {nested(1'000'000), false},
      {std::string(1'000'000, '['), false},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
  };
  for (const auto& [payload, accepted] : cases) {
    // Shortened so that a failure does not print a million characters.
    SCOPED_TRACE(payload.substr(0, 40));
    const auto message = decode_message(message_with_payload(payload), kPageUrl);
    EXPECT_EQ(message.has_value(), accepted) << error_of(message);
    if (!accepted) {
      EXPECT_EQ(error_of(message), "JSON error: " + too_deep);
    }
    // The same value as a scheme body is one level shallower than in a message.
    const auto body = decode_protocol_request(post({}, "[" + payload + "]"));
    // The brackets added around the payload take the place of the message object, so both
    // transports see the same depth: 127 levels plus one are accepted, 128 plus one are refused.
    EXPECT_EQ(body.has_value(), accepted) << error_of(body);
    if (!accepted) {
      // The scheme transport returns the bare text, while the message transport puts "JSON error:
      // " in front of it.
      EXPECT_EQ(error_of(body), too_deep);
    }
  }
}

}  // namespace
}  // namespace larkmoor::ipc
