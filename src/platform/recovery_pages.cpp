/*
 * Turns a description of a lost page into a complete HTML document, and turns the URL that the
 * document's form submits back into an action. recovery_page takes its wording from texts_for and
 * its form from button; recovery_action recognises the field name and values that button wrote, so
 * the two sides must change together. Translations are escaped before their placeholders are
 * filled, so values for the page must arrive escaped. The functions for the host, waiting times,
 * gateway errors and certificate details return plain text, which must be escaped before it enters
 * a page. No state is kept between calls.
 */
#include "platform/recovery_pages.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/translation.hpp"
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
.status { font-weight: 600; }
.detail, .address { font-size: .85rem; color: #57534e; overflow-wrap: anywhere; }
form { margin: .5rem 0 1rem; }
button { font: inherit; padding: .5rem 1.25rem; border: 0; border-radius: .4rem; background: #2563eb; color: #fff;
  font-weight: 600; cursor: pointer; }
button:disabled { background: #a8a29e; cursor: default; }
button:focus-visible { outline: 3px solid #93c5fd; outline-offset: 2px; }
@media (prefers-color-scheme: dark) {
  body { background: #1c1917; color: #f5f5f4; }
  .detail, .address { color: #a8a29e; }
  button:disabled { background: #57534e; }
}
)";

// The name of the form field whose value names the action, and the values.
constexpr std::string_view kActionField = "larkmoor-page";
// Letters and hyphens pass through form encoding unchanged, which the plain string comparison in
// recovery_action relies on. The value also serves as the button's element id.
constexpr std::string_view kTryAgainValue = "try-again";
constexpr std::string_view kCopyDetailsValue = "copy-details";

// The engine's words for a failure are short; anything longer is cut (at a character's start).
constexpr std::size_t kMaxDetailBytes = 300;

// `text` (a translation) with each "{name}" replaced by its value; values are HTML already where they go into
// the page.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  // A single pass from left to right: an inserted value is not scanned again, so braces inside a
  // value stay as they are. A placeholder with no matching name is copied out literally.
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [name, value] : values) {
        // The second substr cannot start past the end, because it is evaluated only once the name
        // has matched.
        if (text.substr(i + 1).starts_with(name) && text.substr(i + 1 + name.size()).starts_with('}')) {
          out += value;
          // Skips the name and its two braces: "{app}" moves on by 3 + 2 = 5.
          i += name.size() + 2;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      out += text[i++];
    }
  }
  return out;
}

using Names = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A translated text for the page: its own characters escaped like anything else, the values (HTML already)
// put in.
std::string html_text(const char* translated, Names values = {}) {
  // The order matters: escaping after filling would escape the values a second time. It relies on
  // escape_html leaving braces and placeholder names alone.
  return fill(escape_html(translated), values);
}

std::string_view bounded(std::string_view text) {
  if (text.size() <= kMaxDetailBytes) {
    return text;
  }
  std::size_t end = kMaxDetailBytes;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the byte that
  // starts it. With a three-byte character at 299 to 301, byte 300 is a continuation, end becomes
  // 299 and the whole character is dropped.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

// The fields hold finished HTML, which recovery_page inserts without escaping it again.
struct Texts {
  std::string title;
  std::string heading;
  std::string explanation;
  std::string status;  // what the page is doing or did last; may be empty
};

// `app` and `host` are escaped already.
Texts texts_for(const RecoveryPage& page, const std::string& app, const std::string& host) {
  // The views point into the caller's strings, which need to live only until this function
  // returns, since the result owns its text.
  const Names names{{"app", app}, {"host", host}};
  std::string status;
  // An attempt under way takes precedence over the "still no" messages below, which are set only
  // when nothing is being tried.
  if (page.trying) {
    status = html_text(tr("Trying to connect…"));
  }
  switch (page.kind) {
    case RecoveryPageKind::kCrashed:
      return {html_text(tr("{app} stopped working"), names), html_text(tr("{app} stopped working"), names),
              html_text(tr("This page closed unexpectedly twice in a row, so it was not reloaded again.")),
              status};
    case RecoveryPageKind::kNoNetwork:
      if (!page.trying && page.failed_again) {
        status = html_text(tr("Still no network."));
      }
      return {
          html_text(tr("No network connection")), html_text(tr("No network connection")),
          html_text(tr("{app} needs the network. It loads again by itself as soon as this computer is back "
                       "online."),
                    names),
          status};
    case RecoveryPageKind::kServiceDown:
      if (!page.trying && page.next_try) {
        // next_try_text gives plain text, so it is escaped here, before it is used as a fill value
        // or as the whole status.
        const std::string next = escape_html(next_try_text(*page.next_try));
        status = page.failed_again ? html_text(tr("Still no answer. {next}"), {{"next", next}}) : next;
      }
      return {
          html_text(tr("{app} cannot be reached"), names), html_text(tr("{app} cannot be reached"), names),
          html_text(tr("The {app} service at {host} is not answering. This is usually over soon."), names),
          status};
    case RecoveryPageKind::kNotSecure:
      if (page.details_copied) {
        status = html_text(tr("The details are copied."));
      }
      return {
          html_text(tr("This connection is not private")), html_text(tr("This connection is not private")),
          html_text(tr("{app} could not confirm that it is connected to the real {host}, so it did not open "
                       "the page: someone may be trying to intercept the connection. Trying again does not "
                       "help; if it goes on, send the details to whoever runs {app}."),
                    names),
          status};
  }
  // Reached only when kind holds none of the enumerators; the page then has an empty title,
  // heading and explanation.
  return {};
}

// A form with one button that submits `value`; `action_url` is escaped already.
std::string button(const std::string& action_url, std::string_view value, const char* label, bool enabled) {
  std::string html = "<form method=\"get\" action=\"" + action_url + "\">";
  html += "<button type=\"submit\" id=\"" + std::string(value) + "\" name=\"" + std::string(kActionField) +
          "\" value=\"" + std::string(value) + "\"";
  // A page has at most one button, so autofocus has no rival and the keyboard can press it at
  // once.
  html += enabled ? " autofocus>" : " disabled>";
  html += escape_html(label);
  html += "</button></form>\n";
  return html;
}

}  // namespace

std::string page_host(std::string_view page_url) {
  const auto parsed = url::parse(page_url);
  // A host that serialises to nothing counts as no host, so the page has the whole text to show
  // instead of a blank.
  if (parsed && parsed->has_host() && !parsed->host_serialized().empty()) {
    return parsed->host_serialized();
  }
  return std::string(page_url);
}

std::string next_try_text(std::chrono::seconds wait) {
  // A wait of zero or less is worded as 1 second.
  const long long seconds = std::max<long long>(wait.count(), 1);
  if (seconds < 90) {
    const auto count = static_cast<unsigned long>(seconds);
    return fill(tr_plural("Trying again in {count} second.", "Trying again in {count} seconds.", count),
                {{"count", std::to_string(count)}});
  }
  // Rounds to the nearest minute: 90 s gives 120 / 60 = 2, 149 s still gives 2, and 150 s gives 3.
  // As shorter waits are worded in seconds, the count here is at least 2.
  const auto minutes = static_cast<unsigned long>((seconds + 30) / 60);
  return fill(tr_plural("Trying again in {count} minute.", "Trying again in {count} minutes.", minutes),
              {{"count", std::to_string(minutes)}});
}

std::string gateway_failure_text(unsigned status) {
  return fill(tr("The service's gateway answered with HTTP status {status}."),
              {{"status", std::to_string(status)}});
}

std::string recovery_page(const RecoveryPage& page) {
  const Texts texts =
      texts_for(page, escape_html(page.application_name), escape_html(page_host(page.page_url)));
  const std::optional<std::string> retry = retry_url(page.page_url);
  const std::string action_url = escape_html(recovery_document_url(page.page_url));
  std::string html;
  html += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  // Inline style has to be allowed or the page's own style element would be ignored. default-src
  // does not govern form submission, so the button still works. A policy in a meta element covers
  // only what follows it, hence its place before the style.
  html +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + texts.title + "</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<main>\n";
  html += "<h1>" + texts.heading + "</h1>\n";
  html += "<p>" + texts.explanation + "</p>\n";
  if (!texts.status.empty()) {
    html += "<p class=\"status\" role=\"status\">" + texts.status + "</p>\n";
  }
  // The not-private page gets its copy button whether or not there is a URL to retry; the other
  // kinds get a button only if retry_url yields one, and it is disabled during an attempt.
  if (page.kind == RecoveryPageKind::kNotSecure) {
    html += button(action_url, kCopyDetailsValue, tr("Copy details"), true);
  } else if (retry) {
    html += button(action_url, kTryAgainValue, tr("Try again"), !page.trying);
  }
  if (!page.detail.empty()) {
    // Cut first, then escaped: the other way round, the cut could split a character reference such
    // as "&amp;".
    html += "<p class=\"detail\">" + escape_html(bounded(page.detail)) + "</p>\n";
  }
  html += "<p class=\"address\">" + escape_html(page.page_url) + "</p>\n";
  html += "</main>\n</body>\n</html>\n";
  return html;
}

std::optional<RecoveryAction> recovery_action(std::string_view submitted_url) {
  const auto parsed = url::parse(submitted_url);
  if (!parsed || !parsed->query()) {
    return std::nullopt;
  }
  const std::string& query = *parsed->query();
  const std::string prefix = std::string(kActionField) + "=";
  // Submitting a GET form replaces the query of its action URL with the button's name and value,
  // so the whole query must match. An extra parameter, as in "larkmoor-page=try-again&x=1", gives
  // no action.
  if (query == prefix + std::string(kTryAgainValue)) {
    return RecoveryAction::kTryAgain;
  }
  if (query == prefix + std::string(kCopyDetailsValue)) {
    return RecoveryAction::kCopyDetails;
  }
  return std::nullopt;
}

std::string certificate_details_text(const CertificateDetails& details) {
  std::string text;
  const auto line = [&text](const char* label, std::string_view value) {
    if (!value.empty()) {
      // The label and separator go through a translation too, so a language can set its own
      // punctuation. The result is plain text for the clipboard, so nothing is escaped.
      text += fill(tr("{label}: {value}"), {{"label", label}, {"value", value}});
      text += '\n';
    }
  };
  line(tr("Host"), details.host);
  line(tr("Address"), details.url);
  // Each problem gets its own line under the same label; an empty list adds none.
  for (const std::string& problem : details.problems) {
    line(tr("Problem"), problem);
  }
  line(tr("Certificate fingerprint (SHA-256)"), details.fingerprint);
  line(tr("Issued by"), details.issuer);
  line(tr("Issued to"), details.subject);
  line(tr("Valid from"), details.valid_from);
  line(tr("Valid until"), details.valid_until);
  return text;
}

}  // namespace larkmoor::platform
