#include "assets/page_origin.hpp"

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(PageOriginOf, IsSchemeHostAndPortOfTheCreationUrl) {
  struct Case {
    std::string_view url;
    std::string_view origin;
  };
  const Case cases[] = {
      {"https://localhost/app", "https://localhost"},
      {"https://larkmoor.example/app?panel=pelto#x", "https://larkmoor.example"},
      {"HTTPS://Larkmoor.EXAMPLE/", "https://larkmoor.example"},
      {"https://user:secret@larkmoor.example:8443/app", "https://larkmoor.example:8443"},
      {"https://larkmoor.example:443/app", "https://larkmoor.example"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://[::1]:5173/", "http://[::1]:5173"},
      {"shell://localhost/index.html", "shell://localhost"},
      {"data:text/html,<p>hello</p>", "null"},
      {"DATA:text/plain,x", "null"},
      {"not a url", "null"},
      {"", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_origin_of(c.url), c.origin) << c.url;
  }
}

}  // namespace
}  // namespace larkmoor
