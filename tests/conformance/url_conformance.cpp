// Runs the web-platform-tests URL parsing data (urltestdata.json) against larkmoor::url::parse.
//
// The file is the one named by the environment variable LARKMOOR_WPT_URLTESTDATA, or else the one given as
// the one argument (the test passes tests/data/wpt-url/urltestdata.json). Each object case parses "input"
// against "base" (null: no base) and compares the members the case has among href, protocol, username,
// password, host, hostname, port, pathname, search and hash, computed as the URL API's getters would; a case
// with "failure": true passes if parsing fails (a base that does not parse also means failure). On top of
// that, every successful parse must be stable: parsing its href again gives the same href. Strings in the
// file are comments. Prints each failing case and ends with "N passed, N failed"; exits non-zero on a
// failure.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url/url.hpp"

namespace {

using nlohmann::json;
namespace url = larkmoor::url;

// Cases we do not run, by input and base. A case may only be listed here if it needs a text encoding
// other than UTF-8 or an API that this library does not have; each entry says why. None is needed today:
// urltestdata.json only exercises UTF-8 and the basic URL parser.
struct SkippedCase {
  std::string_view input;
  std::string_view base;  // "null" for no base
  std::string_view reason;
};
constexpr std::array<SkippedCase, 0> kSkipList{};

bool is_skipped(const std::string& input, const std::string& base) {
  return std::ranges::any_of(
      kSkipList, [&](const SkippedCase& skipped) { return skipped.input == input && skipped.base == base; });
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream)
    return std::nullopt;
  std::ostringstream contents;
  contents << stream.rdbuf();
  return std::move(contents).str();
}

// The value of the "\uXXXX" escape whose backslash is at `index`, if there is one.
std::optional<unsigned> escape_value(std::string_view text, std::size_t index) {
  if (index + 6 > text.size() || text[index] != '\\' || text[index + 1] != 'u')
    return std::nullopt;
  unsigned value = 0;
  for (const char c : text.substr(index + 2, 4)) {
    const char lower = static_cast<char>(c | 0x20);
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<unsigned>(c - '0');
    } else if (lower >= 'a' && lower <= 'f') {
      value = value * 16 + static_cast<unsigned>(lower - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// The test data are JavaScript strings, which may hold lone surrogates; nlohmann::json refuses those
// escapes. The URL API receives them as USVString, whose conversion turns each lone surrogate into U+FFFD,
// so that is what they become here. Everything else is left as it is.
std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string output;
  output.reserve(text.size());
  bool in_string = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (!in_string) {
      in_string = c == '"';
      output.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      output.push_back(c);
      continue;
    }
    if (c != '\\' || index + 1 >= text.size()) {
      output.push_back(c);
      continue;
    }
    const auto value = escape_value(text, index);
    if (!value || *value < 0xD800 || *value > 0xDFFF) {
      // Any other escape: copy the backslash and the escaped character.
      output.append(text.substr(index, 2));
      ++index;
      continue;
    }
    const auto next = escape_value(text, index + 6);
    if (*value <= 0xDBFF && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      output.append(text.substr(index, 12));  // a well-formed pair
      index += 11;
    } else {
      output.append("\\uFFFD");
      index += 5;
    }
  }
  return output;
}

std::string display(const std::string& text) {
  return json(text).dump();
}

// The URL API's getters (https://url.spec.whatwg.org/#urlutils-members).
std::optional<std::string> api_member(const url::Url& parsed, const std::string& member) {
  if (member == "href")
    return parsed.serialize();
  if (member == "protocol")
    return parsed.scheme() + ":";
  if (member == "username")
    return parsed.username();
  if (member == "password")
    return parsed.password();
  if (member == "hostname")
    return parsed.host_serialized();
  if (member == "host") {
    const auto port = parsed.port();
    std::string host = parsed.host_serialized();
    if (port && parsed.has_host())
      host.append(":").append(std::to_string(*port));
    return host;
  }
  if (member == "port")
    return parsed.port() ? std::to_string(*parsed.port()) : "";
  if (member == "pathname")
    return parsed.path_serialized();
  if (member == "search") {
    const auto& query = parsed.query();
    return query && !query->empty() ? "?" + *query : "";
  }
  if (member == "hash") {
    const auto& fragment = parsed.fragment();
    return fragment && !fragment->empty() ? "#" + *fragment : "";
  }
  return std::nullopt;
}

constexpr std::string_view kMembers[] = {"href",     "protocol", "username", "password", "host",
                                         "hostname", "port",     "pathname", "search",   "hash"};

// Returns the reasons the case fails; empty when it passes.
std::vector<std::string> run_case(const json& test) {
  const std::string input = test.at("input").get<std::string>();
  const bool expects_failure = test.value("failure", false);
  std::optional<url::Url> base;
  if (const json& base_value = test.at("base"); !base_value.is_null()) {
    auto parsed_base = url::parse(base_value.get<std::string>());
    if (!parsed_base) {
      if (expects_failure)
        return {};
      return {"the base failed to parse (" + parsed_base.error().description + ")"};
    }
    base = std::move(*parsed_base);
  }
  const auto parsed = url::parse(input, base ? &*base : nullptr);
  if (expects_failure) {
    if (!parsed)
      return {};
    return {"expected failure, got " + display(parsed->serialize())};
  }
  if (!parsed)
    return {"expected success, got failure (" + parsed.error().description + ")"};
  std::vector<std::string> problems;
  for (const std::string_view member_name : kMembers) {
    const std::string member(member_name);
    if (!test.contains(member))
      continue;
    const std::string expected = test.at(member).get<std::string>();
    const std::string got = api_member(*parsed, member).value_or("");
    if (got != expected)
      problems.push_back(std::string(member)
                             .append(": expected ")
                             .append(display(expected))
                             .append(", got ")
                             .append(display(got)));
  }
  // The serialization of a parsed URL parses to the same URL.
  const std::string href = parsed->serialize();
  if (const auto reparsed = url::parse(href); !reparsed || reparsed->serialize() != href) {
    problems.push_back("href " + display(href) + " does not parse back to itself");
  }
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  const char* from_environment = std::getenv("LARKMOOR_WPT_URLTESTDATA");
  if (from_environment == nullptr && argc != 2) {
    std::cerr << "usage: url_conformance URLTESTDATA_JSON (or LARKMOOR_WPT_URLTESTDATA=file)\n";
    return 2;
  }
  const std::string path = from_environment != nullptr ? from_environment : argv[1];
  const auto text = read_file(path);
  if (!text) {
    std::cerr << "cannot read " << path << "\n";
    return 2;
  }
  json cases;
  try {
    cases = json::parse(replace_lone_surrogate_escapes(*text));
  } catch (const json::exception& error) {
    std::cerr << "cannot parse " << path << ": " << error.what() << "\n";
    return 2;
  }
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (const json& test : cases) {
    if (test.is_string())
      continue;  // a comment
    const std::string input = test.at("input").get<std::string>();
    const std::string base = test.at("base").is_null() ? "null" : test.at("base").get<std::string>();
    if (is_skipped(input, base)) {
      ++skipped;
      continue;
    }
    const std::vector<std::string> problems = run_case(test);
    if (problems.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    std::cout << "FAIL input " << display(input) << " base " << (base == "null" ? base : display(base))
              << "\n";
    for (const std::string& problem : problems)
      std::cout << "    " << problem << "\n";
  }
  if (skipped > 0)
    std::cout << skipped << " skipped (see kSkipList)\n";
  std::cout << passed << " passed, " << failed << " failed\n";
  // A file that yields no case at all (a wrong path's stand-in, an empty array) proves nothing.
  return failed == 0 && passed > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
