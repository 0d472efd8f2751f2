#include "platform/recovery_pages.hpp"

#include <optional>

#include "base/url/url.hpp"
#include "platform/html_escape.hpp"
#include "platform/page_recovery_policy.hpp"

namespace larkmoor::platform {
namespace {

// Light and dark like the desktop; nothing loaded from anywhere.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", Cantarell, sans-serif; background: #f5f5f4; color: #1c1917; }
main { max-width: 32rem; padding: 2rem; }
h1 { font-size: 1.4rem; margin: 0 0 .75rem; }
p { margin: 0 0 1rem; }
.address { font-size: .85rem; color: #57534e; overflow-wrap: anywhere; }
.button { display: inline-block; margin-top: .5rem; padding: .5rem 1.25rem; border-radius: .4rem;
  background: #2563eb; color: #fff; text-decoration: none; font-weight: 600; }
.button:focus { outline: 3px solid #93c5fd; outline-offset: 2px; }
@media (prefers-color-scheme: dark) {
  body { background: #1c1917; color: #f5f5f4; }
  .address { color: #a8a29e; }
}
)";

struct Texts {
  std::string title;
  std::string heading;
  std::string explanation;
};

// `app` and `host` are escaped already.
Texts texts_for(RecoveryPageKind kind, const std::string& app, const std::string& host) {
  switch (kind) {
    case RecoveryPageKind::kCrashed:
      return {
          app + " stopped working", "This page of " + app + " stopped working",
          "It stopped again right after " + app + " reloaded it, so " + app + " has not loaded it again."};
    case RecoveryPageKind::kUnreachable:
      return {app + " cannot be reached", app + " cannot be reached",
              "Check that this computer is connected to the internet. " + app +
                  " tries again by itself as soon as the network comes back."};
    case RecoveryPageKind::kNotSecure:
      return {
          "The connection is not secure", "The connection to " + host + " is not secure",
          app + " could not confirm that this is the real " + host +
              ": its certificate is not trusted. The page was not opened, so nothing you send can be read "
              "by someone else on the way."};
  }
  return {};
}

// The host of `page_url` as the page names it, or the whole text when it has none.
std::string host_of(std::string_view page_url) {
  const auto parsed = url::parse(page_url);
  if (parsed && parsed->has_host() && !parsed->host_serialized().empty()) {
    return parsed->host_serialized();
  }
  return std::string(page_url);
}

}  // namespace

std::string recovery_page(RecoveryPageKind kind, std::string_view application_name,
                          std::string_view page_url) {
  const Texts texts = texts_for(kind, escape_html(application_name), escape_html(host_of(page_url)));
  const std::optional<std::string> retry = retry_url(page_url);
  std::string html;
  html += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  html +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + texts.title + "</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<main>\n";
  html += "<h1>" + texts.heading + "</h1>\n";
  html += "<p>" + texts.explanation + "</p>\n";
  html += "<p class=\"address\">" + escape_html(page_url) + "</p>\n";
  if (retry) {
    html +=
        "<a class=\"button\" id=\"try-again\" href=\"" + escape_html(*retry) + "\" autofocus>Try again</a>\n";
  }
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace larkmoor::platform
