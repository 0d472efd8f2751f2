// libFuzzer target for the app protocol: the request path's resolution to an asset, and the rewriting of
// an HTML page for its Content Security Policy (nonce tokens, hash sources), over an in-memory store made
// the way the build makes the embedded one (the generator's compression and inline-script scanner).
//
// The input has three parts, split at the first two newlines:
//
//   shell://localhost/docs/         request URL; a line without ":" is a path below shell://localhost/
//   script-src 'self'; img-src *    the configured policy
//   <!doctype html><script>...      the entry page (/index.html), the rest of the input, binary-safe
//
// Each input is answered four times: with the policy, without one, with the style directive left alone,
// and with an entropy source that fails. Besides the sanitizers' findings it checks what the protocol
// promises: a well-formed answer (200 OK or 500 with its text, the page origin granted once, one content
// type); with an entry page in the store every request is answered with some stored asset; an HTML page
// served under the policy is its stored text (made valid UTF-8) with each nonce token replaced by a nonce
// the policy lists, and nothing else changed; the other directives stay as configured; every inline
// script the build hashed and the page still holds is admitted by that hash; a failing entropy source
// fails exactly the pages that have a token. The inline-script scanner itself must return ranges of the
// page, in order, each running from the end of a start tag up to an end tag or the end of the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/app_protocol.hpp"
#include "assets/asset_store.hpp"
#include "assets/content_security_policy.hpp"
#include "assets/utf8_text.hpp"
#include "bundle.hpp"
#include "hash_source.hpp"
#include "inline_scripts.hpp"
#include "store_writer.hpp"

namespace {

namespace assetgen = larkmoor::assetgen;
namespace platform = larkmoor::platform;
using larkmoor::AppProtocolConfig;
using larkmoor::ContentSecurityPolicy;
using larkmoor::CspDirective;

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

constexpr std::string_view kOrigin = "https://larkmoor.example";
constexpr std::string_view kEntropyFailure = "getrandom: no entropy for the fuzzer";

std::string_view next_line(std::string_view& input) {
  const std::size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

// Nonces 1, 2, 3, ... so that the expected page can be written down.
class CountingEntropy {
 public:
  larkmoor::Result<> operator()(std::span<std::byte> out) {
    std::uint64_t number = next_++;
    for (std::byte& byte : out) {
      byte = static_cast<std::byte>(number & 0xFF);
      number >>= 8;
    }
    return {};
  }

 private:
  std::uint64_t next_ = 1;
};

struct Store {
  std::vector<assetgen::BundleFile> files;
  assetgen::PackedStore packed;
  assetgen::BundleHashes hashes;
  std::vector<larkmoor::StoredAsset> assets;
  std::vector<larkmoor::HashSource> global;
  std::vector<std::vector<larkmoor::HashSource>> page_lists;
  std::vector<larkmoor::PageHashes> pages;
  std::optional<larkmoor::AssetStore> store;
};

// Fixed neighbours of the fuzzed entry page, so that paths can resolve to a script, a text file, a page
// of its own and a directory index.
void make_store(Store& out, std::string entry_page) {
  out.files = {
      {"/index.html", std::move(entry_page)},
      {"/app.js", "export function start() {}\n"},
      {"/guide.html",
       "<!doctype html><script nonce=\"__SHELL_SCRIPT_NONCE__\">go()</script><style "
       "nonce=\"__SHELL_STYLE_NONCE__\"></style>"},
      {"/docs/index.html", "<!doctype html><title>Docs</title><script>docs()</script>"},
      {"/robots.txt", "User-agent: *\n"},
  };
  out.hashes = assetgen::hash_bundle(out.files);
  // The fastest setting: the store's bodies are decoded, not judged, here.
  auto packed = assetgen::pack_bundle(out.files, 1);
  if (!packed) {
    fail("the generator cannot pack the store", packed.error().message);
  }
  out.packed = std::move(*packed);
  for (const assetgen::PackedAsset& asset : out.packed.assets) {
    out.assets.push_back(
        {asset.key, std::span(out.packed.blob).subspan(asset.offset, asset.length), asset.size});
  }
  for (const std::string& text : out.hashes.global) {
    out.global.push_back({larkmoor::HashSourceTarget::kScriptSrc, text});
  }
  for (const assetgen::PageHashList& page : out.hashes.pages) {
    auto& list = out.page_lists.emplace_back();
    for (const std::string& text : page.hashes) {
      list.push_back({larkmoor::HashSourceTarget::kScriptSrc, text});
    }
  }
  for (std::size_t index = 0; index < out.hashes.pages.size(); ++index) {
    out.pages.push_back({out.hashes.pages[index].key, out.page_lists[index]});
  }
  out.store.emplace(larkmoor::AssetStoreContents{out.assets, out.global, out.pages});
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool is_tag_end(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// Whether html[begin, end) holds the start of "</script" as an end tag would begin (followed by white
// space, "/", ">" or the end of the page), which must have ended the text. "</script<" ends nothing.
bool holds_script_end_tag(std::string_view html, std::size_t begin, std::size_t end) {
  constexpr std::string_view kEnd = "</script";
  for (std::size_t at = html.find("</", begin); at < end; at = html.find("</", at + 1)) {
    if (ascii_iequals(html.substr(at, kEnd.size()), kEnd) &&
        (at + kEnd.size() == html.size() || is_tag_end(html[at + kEnd.size()]))) {
      return true;
    }
  }
  return false;
}

void check_scanner(std::string_view html) {
  const std::vector<std::string_view> texts = assetgen::inline_script_texts(html);
  std::size_t previous_end = 0;
  for (const std::string_view text : texts) {
    if (text.data() < html.data() || text.data() + text.size() > html.data() + html.size()) {
      fail("scanned script text lies outside the page", text.substr(0, 80));
    }
    const auto begin = static_cast<std::size_t>(text.data() - html.data());
    const std::size_t end = begin + text.size();
    if (begin < previous_end) {
      fail("scanned script texts overlap or go backwards", text.substr(0, 80));
    }
    previous_end = end;
    if (begin == 0 || html[begin - 1] != '>') {
      if (begin != html.size()) {
        fail("script text does not start after a start tag", text.substr(0, 80));
      }
    }
    if (end != html.size() && !html.substr(end).starts_with("</")) {
      fail("script text does not end at an end tag", text.substr(0, 80));
    }
    if (holds_script_end_tag(html, begin, end)) {
      fail("script text runs past its end tag", text.substr(0, 80));
    }
  }
}

std::optional<std::string> header(const platform::SchemeResponse& response, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : response.headers) {
    if (ascii_iequals(key, name)) {
      if (found) {
        fail("header given twice", key);
      }
      found = value;
    }
  }
  return found;
}

void check_well_formed(const platform::SchemeResponse& response) {
  if (!((response.status == 200 && response.reason == "OK") ||
        (response.status == 500 && response.reason == "Internal Server Error"))) {
    fail("answer is neither 200 OK nor 500", std::to_string(response.status) + " " + response.reason);
  }
  if (header(response, "Access-Control-Allow-Origin") != kOrigin) {
    fail("answer does not grant the page origin", response.body.substr(0, 80));
  }
  const auto type = header(response, "Content-Type");
  if (!type || type->empty()) {
    fail("answer without a content type", response.body.substr(0, 80));
  }
  if (response.status == 200 && response.headers.front().first != "Access-Control-Allow-Origin") {
    fail("origin header is not the first", response.headers.front().first);
  }
  if (response.status == 500 && header(response, "Content-Security-Policy")) {
    fail("failure answered with a policy", response.body.substr(0, 80));
  }
}

// What the page must become: valid UTF-8, then the script tokens and after them the style tokens replaced,
// left to right, each by the next counting nonce.
struct Rewrite {
  std::string page;
  std::vector<std::string> script_nonces;
  std::vector<std::string> style_nonces;
};

void replace_tokens(std::string& page, std::string_view token, std::uint64_t& next,
                    std::vector<std::string>& nonces) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = page.find(token); at != std::string::npos; at = page.find(token, copied)) {
    out.append(page, copied, at - copied);
    nonces.push_back(std::to_string(next++));
    out += nonces.back();
    copied = at + token.size();
  }
  out.append(page, copied);
  page = std::move(out);
}

Rewrite expected_rewrite(const std::string& stored, bool style_too) {
  Rewrite rewrite{larkmoor::with_replacement_characters(stored), {}, {}};
  std::uint64_t next = 1;
  replace_tokens(rewrite.page, larkmoor::kScriptNonceToken, next, rewrite.script_nonces);
  if (style_too) {
    replace_tokens(rewrite.page, larkmoor::kStyleNonceToken, next, rewrite.style_nonces);
  }
  return rewrite;
}

std::vector<std::string> expected_sources(const CspDirective* configured,
                                          const std::vector<std::string>& added) {
  std::vector<std::string> sources;
  if (configured != nullptr) {
    sources = configured->sources;
  }
  if (added.empty()) {
    return sources;
  }
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  sources.insert(sources.end(), added.begin(), added.end());
  return sources;
}

void check_policy(const ContentSecurityPolicy& configured, const std::string& served_text, const Store& store,
                  const std::string& key, const Rewrite& rewrite, bool style_too) {
  const ContentSecurityPolicy served = ContentSecurityPolicy::parse(served_text);
  if (served.serialize() != served_text) {
    fail("served policy is not in its own serialised form", served_text);
  }
  // Configured directives keep their places; a directive the page needs is added after them.
  const auto& before_all = configured.directives();
  if (served.directives().size() < before_all.size()) {
    fail("a configured directive went missing", served_text);
  }
  for (std::size_t i = 0; i < before_all.size(); ++i) {
    if (served.directives()[i].name != before_all[i].name) {
      fail("configured directives moved", served_text);
    }
  }
  for (const CspDirective& directive : served.directives()) {
    const CspDirective* before = configured.find(directive.name);
    std::vector<std::string> want;
    if (directive.name == "script-src") {
      std::vector<std::string> added;
      for (const std::string& nonce : rewrite.script_nonces) {
        added.push_back("'nonce-" + nonce + "'");
      }
      for (const larkmoor::HashSource& hash : store.global) {
        added.emplace_back(hash.text);
      }
      for (const larkmoor::HashSource& hash : store.store->page_hashes(key)) {
        added.emplace_back(hash.text);
      }
      want = expected_sources(before, added);
    } else if (directive.name == "style-src" && style_too) {
      std::vector<std::string> added;
      for (const std::string& nonce : rewrite.style_nonces) {
        added.push_back("'nonce-" + nonce + "'");
      }
      want = expected_sources(before, added);
    } else if (before != nullptr) {
      want = before->sources;
    } else {
      fail("the policy grew a directive it had no reason for", directive.name);
    }
    if (directive.sources != want) {
      fail("a directive's sources are not the configured ones and the page's", served_text);
    }
  }
}

// A script's text as the browser hashes it: the HTML parser has made every CR LF and lone CR a LF.
std::string as_parsed(std::string_view text) {
  std::string parsed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    parsed.push_back(text[i] == '\r' ? '\n' : text[i]);
  }
  return parsed;
}

// The build hashed the stored page's inline scripts; each one the served page still holds unchanged must
// be admitted, or the browser blocks it.
void check_hashed_scripts_admitted(const std::string& stored, const std::string& served,
                                   const std::string& served_policy) {
  if (!larkmoor::is_valid_utf8(stored)) {
    return;
  }
  const std::vector<std::string_view> before = assetgen::inline_script_texts(stored);
  const std::vector<std::string_view> after = assetgen::inline_script_texts(served);
  const ContentSecurityPolicy policy = ContentSecurityPolicy::parse(served_policy);
  const CspDirective* script_src = policy.find("script-src");
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] != after[i]) {
      continue;
    }
    const std::string hash = assetgen::sha256_hash_source(as_parsed(after[i]));
    if (script_src == nullptr || std::find(script_src->sources.begin(), script_src->sources.end(), hash) ==
                                     script_src->sources.end()) {
      fail("an inline script of the page is not admitted by its hash", after[i].substr(0, 80));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view line = next_line(input);
  const std::string request =
      line.find(':') == std::string_view::npos ? "shell://localhost/" + std::string(line) : std::string(line);
  const std::string configured_text(next_line(input));
  Store store;
  make_store(store, std::string(input));
  check_scanner(input);

  AppProtocolConfig with_policy;
  with_policy.content_security_policy = configured_text;
  AppProtocolConfig style_left_alone = with_policy;
  style_left_alone.policy_modification_disabled_for = {"style-src"};
  const larkmoor::EntropySource broken = [](std::span<std::byte>) -> larkmoor::Result<> {
    return larkmoor::fail(larkmoor::ErrorCode::kUnavailable, std::string(kEntropyFailure));
  };

  const platform::SchemeResponse plain = larkmoor::answer_app_protocol(*store.store, {}, request, kOrigin);
  const platform::SchemeResponse rewritten =
      larkmoor::answer_app_protocol(*store.store, with_policy, request, kOrigin, CountingEntropy{});
  const platform::SchemeResponse script_only =
      larkmoor::answer_app_protocol(*store.store, style_left_alone, request, kOrigin, CountingEntropy{});
  const platform::SchemeResponse failing =
      larkmoor::answer_app_protocol(*store.store, with_policy, request, kOrigin, broken);
  for (const auto* response : {&plain, &rewritten, &script_only, &failing}) {
    check_well_formed(*response);
  }
  if (plain.status != 200 || rewritten.status != 200 || script_only.status != 200) {
    fail("a store with an entry page failed a request", request);
  }
  if (header(plain, "Content-Security-Policy")) {
    fail("a policy without one configured", request);
  }

  // Without a policy the body is some stored file as it is; which one is the request's asset.
  std::vector<const assetgen::BundleFile*> served;
  for (const assetgen::BundleFile& file : store.files) {
    if (file.bytes == plain.body) {
      served.push_back(&file);
    }
  }
  if (served.empty()) {
    fail("answer without a policy is no stored file", request);
  }

  const ContentSecurityPolicy configured = ContentSecurityPolicy::parse(configured_text);
  if (ContentSecurityPolicy::parse(configured.serialize()).directives() != configured.directives()) {
    fail("a policy does not parse back from its serialised form", configured.serialize());
  }
  const auto policy = header(rewritten, "Content-Security-Policy");
  bool matched = false;
  for (const assetgen::BundleFile* file : served) {
    const bool html = file->key.ends_with(".html");
    if (!html) {
      matched = matched || (!policy && rewritten.body == file->bytes && failing.body == file->bytes);
      continue;
    }
    const Rewrite full = expected_rewrite(file->bytes, true);
    const Rewrite script = expected_rewrite(file->bytes, false);
    if (!policy || rewritten.body != full.page || script_only.body != script.page) {
      continue;
    }
    matched = true;
    if (!larkmoor::is_valid_utf8(rewritten.body)) {
      fail("a served page is not valid UTF-8", request);
    }
    check_policy(configured, *policy, store, file->key, full, true);
    check_policy(configured, *header(script_only, "Content-Security-Policy"), store, file->key, script,
                 false);
    check_hashed_scripts_admitted(file->bytes, rewritten.body, *policy);
    const bool has_token = !full.script_nonces.empty() || !full.style_nonces.empty();
    if (has_token != (failing.status == 500)) {
      fail("a failing entropy source did not fail exactly the pages with a token", request);
    }
    if (has_token ? failing.body != kEntropyFailure : failing.body != rewritten.body) {
      fail("the answer under a failing entropy source is neither its text nor the page", failing.body);
    }
  }
  if (!matched) {
    fail("answer under the policy is not the stored asset, rewritten as promised", request);
  }
  return 0;
}
