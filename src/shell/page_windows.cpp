#include "shell/page_windows.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/app.hpp"
#include "assets/page_origin.hpp"
#include "base/url/url.hpp"
#include "shell/url_policy.hpp"

namespace larkmoor {
namespace {

bool is_product_origin(std::span<const std::string> product_origins, std::string_view url) {
  return std::ranges::find(product_origins, page_origin_of(url)) != product_origins.end();
}

// What window.open may show in a window of the shell: a web page, nothing yet, or the product's own blob.
bool opens_from_script(std::span<const std::string> product_origins, std::string_view url) {
  if (url.empty()) {
    return true;
  }
  const auto parsed = url::parse(url);
  if (!parsed) {
    return false;
  }
  const std::string& scheme = parsed->scheme();
  if (scheme == "http" || scheme == "https") {
    return true;
  }
  if (scheme == "about") {
    return parsed->path_serialized() == "blank";
  }
  // A blob's origin is that of the URL its path holds.
  return scheme == "blob" && is_product_origin(product_origins, parsed->path_serialized());
}

}  // namespace

bool opens_page_window(std::span<const std::string> product_origins,
                       const platform::NewWindowRequest& request) {
  if (request.modifier_click || !request.from_top_document || !is_product_page(request.page_url)) {
    return false;
  }
  return request.scripted ? opens_from_script(product_origins, request.url)
                          : is_product_origin(product_origins, request.url);
}

void use_page_windows(AppBuilder& builder, std::vector<std::string> product_origins) {
  builder.page_windows(
      [product_origins = std::move(product_origins)](const platform::NewWindowRequest& request) {
        return opens_page_window(product_origins, request);
      });
}

}  // namespace larkmoor
