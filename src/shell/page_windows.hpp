// Which of a page's requests for another window open a window of the shell, as a browser opens its popups,
// rather than going to the external opener (the desktop's default browser) as every other one does:
//
//   - only the product's own top document asks: the asking window's top frame holds a product page
//     (is_product_page), and the platform can tell that the request is that document's own and not a
//     frame's (NewWindowRequest::from_top_document). A frame or a page of another host is never the product;
//   - window.open opens any web page the product names in a window of the shell (an identity provider's
//     sign-in page too: it posts its answer to its opener), a window of nothing (window.open() or
//     "about:blank", which the opener then writes to), or a blob: URL of the product's own origins;
//   - a link or a form with target "_blank" opens a window of the shell only for a page of the product's own
//     origins; links to any other host still go to the default browser;
//   - a modifier click (Control or Shift) never opens one.
//
// Such a window shares the product's session and has no container descriptor, no bridge and no grants (the
// platform puts none of the application's scripts into it). Pure functions of their arguments and the
// identity constants.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor {

class AppBuilder;

// Whether `request` opens a window of the shell, for a product served from `product_origins`
// ("https://host[:port]", see product_origins).
[[nodiscard]] bool opens_page_window(std::span<const std::string> product_origins,
                                     const platform::NewWindowRequest& request);

// Has `builder`'s application open its pages' windows by that rule.
void use_page_windows(AppBuilder& builder, std::vector<std::string> product_origins);

}  // namespace larkmoor
