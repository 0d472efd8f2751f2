// A drop that the page does not take (no `dragover` handler that accepts it) makes the engine load what was
// dropped in the page's place, as a browser tab does: a file as its file: URL, a link as itself. In the shell
// that would replace the product with a local file or with any page at all, so such a navigation goes on
// only when the application admits its URL; a file: URL never does. The page still gets the drop's events
// and what the engine gives it of the data.
//
// A navigation counts as the drop's when it goes, after a drop on the view and before the next document
// commits, to a file: URL or to one of the URLs in the dropped data (a URI list or a Netscape URL), the same
// once both are parsed. Other navigations, whatever started them, are left to the other handlers.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace larkmoor::platform::gtk {

// `admits` may be empty: then no drop navigates.
void refuse_dropped_links(WebKitWebView* view, std::function<bool(std::string_view url)> admits);

}  // namespace larkmoor::platform::gtk
