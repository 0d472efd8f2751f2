// Text for an HTML document: the one escaping helper for everything the shell writes into a page of its own
// that came from outside (a URL, a host name).
//
//   escape_html(R"(<a href="x">&</a>)") -> "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"
#pragma once

#include <string>
#include <string_view>

namespace larkmoor::platform {

// `text` with &, <, >, " and ' replaced by character references, so that it stays text both between tags and
// inside a quoted attribute value (either quote). Every other byte passes unchanged: the document is UTF-8,
// and the HTML parser reads a broken sequence as U+FFFD, never as markup.
[[nodiscard]] std::string escape_html(std::string_view text);

}  // namespace larkmoor::platform
