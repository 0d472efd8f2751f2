// The small local pages a window shows in place of a page it lost: its web process stopped twice in a short
// time, the server cannot be reached, or the connection is not secure. Each is one self-contained HTML
// document (inline style, no script, no external resources, a content security policy that allows nothing
// else) that names the product, and offers one way on: a "Try again" link to the page it stands for.
//
// The link is written for the page's URL (HTML-escaped, http and https only; no link for anything else), but
// the backend never trusts it: a click on it is taken as "try again", and the backend loads the URL it keeps
// itself. Everything from outside (URL, host) goes through escape_html.
#pragma once

#include <string>
#include <string_view>

namespace larkmoor::platform {

enum class RecoveryPageKind {
  kCrashed,      // the web process stopped again soon after the page was reloaded
  kUnreachable,  // the load failed for the network (refused, not resolved, timed out, unreachable, ...)
  kNotSecure,    // the connection could not be made secure (an untrusted certificate, a failed handshake)
};

// The document for `page_url` (the URL that failed or crashed), in the product's name `application_name`.
[[nodiscard]] std::string recovery_page(RecoveryPageKind kind, std::string_view application_name,
                                        std::string_view page_url);

}  // namespace larkmoor::platform
