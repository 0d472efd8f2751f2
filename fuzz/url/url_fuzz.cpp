// libFuzzer target for larkmoor::url::parse: arbitrary bytes, alone and against fixed bases.
//
// Besides the sanitizers' findings it checks what holds for every successful parse: the serialization is
// printable ASCII, and parsing it again gives the same serialization (the URL serializer's round trip).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url/url.hpp"

namespace {

namespace url = larkmoor::url;

[[noreturn]] void fail(std::string_view what, std::string_view href) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(href.size()), href.data());
  std::abort();
}

void check(const std::expected<url::Url, url::ParseError>& parsed) {
  if (!parsed) {
    if (parsed.error().description.empty())
      fail("failure without description", "");
    return;
  }
  const std::string href = parsed->serialize();
  for (const char c : href) {
    if (c < 0x20 || c > 0x7E)
      fail("serialization is not printable ASCII", href);
  }
  const auto reparsed = url::parse(href);
  if (!reparsed)
    fail("serialization does not parse", href);
  if (reparsed->serialize() != href)
    fail("serialization does not parse to itself", href);
  const std::string without_fragment = parsed->serialize(url::ExcludeFragment::Yes);
  if (!href.starts_with(without_fragment))
    fail("excluding the fragment changes the rest", href);
}

const url::Url& base_url(std::string_view text) {
  // Bases that exercise the special, file and non-special branches of relative resolution.
  static const url::Url special = *url::parse("https://user:pass@example.com:8080/a/b/c?q=1#frag");
  static const url::Url file = *url::parse("file:///C:/dir/file.txt");
  static const url::Url non_special = *url::parse("sc://host/p/q?x");
  if (text == "file")
    return file;
  if (text == "sc")
    return non_special;
  return special;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(url::parse(input));
  for (const std::string_view base : {"https", "file", "sc"})
    check(url::parse(input, &base_url(base)));
  return 0;
}
