#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <tuple>

namespace larkmoor::updater {
namespace {

// How many redirects a request follows: enough for a CDN's hops, not a loop.
constexpr long kMaxRedirects = 5;

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  CURL* curl;
  const HttpRequest& request;
  const ChunkHandler& on_chunk;
  HttpResponse response;
  std::uint64_t received = 0;
  std::optional<std::string> stopped_because;
  bool error_page_cut = false;  // the rest of an error page was not read: the response stands
};

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

long status_of(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string too_large(std::uint64_t limit) {
  return "the response is larger than " + std::to_string(limit) + " bytes";
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view chunk(data, length);
  // An error page is only ever shown in part, if at all: a server cannot make us wait for, or hold, more.
  if (!is_success(status_of(transfer.curl))) {
    std::string& body = transfer.response.body;
    body.append(chunk.substr(0, kMaxErrorBody - body.size()));
    if (body.size() < kMaxErrorBody) {
      return length;
    }
    transfer.error_page_cut = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.received += length;
  if (transfer.received > transfer.request.max_body) {
    transfer.stopped_because = too_large(transfer.request.max_body);
    return CURL_WRITEFUNC_ERROR;
  }
  // Only a successful response's body is the handler's.
  if (transfer.on_chunk) {
    if (!transfer.on_chunk(transfer.response, chunk)) {
      transfer.stopped_because = "the transfer was stopped";
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    transfer.response.body.append(chunk);
  }
  return length;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Header lines of every response arrive here, redirects included; only the last response's are kept.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  auto& response = transfer.response;
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.content_length.reset();
    return line.size();
  }
  // The end of the head: a successful answer that announces more than the caller takes is not read. (An
  // error page may announce what it likes; only its start is read.)
  if (trimmed(line).empty() && is_success(status_of(transfer.curl)) && response.content_length &&
      *response.content_length > transfer.request.max_body) {
    transfer.stopped_because = too_large(transfer.request.max_body);
    return 0;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return line.size();
  }
  const std::string_view name = trimmed(line.substr(0, colon));
  const std::string_view value = trimmed(line.substr(colon + 1));
  response.headers.emplace_back(name, value);
  if (same_header_name(name, "Content-Length")) {
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error == std::errc() && end == value.data() + value.size() && !value.empty()) {
      response.content_length = length;
    }
  }
  return line.size();
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.request.stop.stop_requested()) {
    transfer.stopped_because = "the transfer was cancelled";
    return 1;
  }
  return 0;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};

// "scheme://host:port" of `url`, the port written out also when it is the scheme's default.
std::optional<std::string> origin_of(const std::string& url) {
  const std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string origin;
  for (const auto& [part, flags, separator] :
       {std::tuple{CURLUPART_SCHEME, 0u, "://"}, std::tuple{CURLUPART_HOST, 0u, ":"},
        std::tuple{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}, ""}}) {
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), part, &raw, flags) != CURLUE_OK) {
      return std::nullopt;
    }
    const std::unique_ptr<char, CurlUrlFree> text(raw);
    origin += text.get();
    origin += separator;
  }
  std::ranges::transform(origin, origin.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return origin;
}

enum class Headers { kAll, kAcceptOnly };

// The headers as libcurl takes them; with kAcceptOnly only "Accept", which says what is wanted and nothing
// about who asks. Nothing when memory runs out.
std::optional<std::unique_ptr<curl_slist, CurlFree>> header_list(const HttpHeaders& headers, Headers which) {
  std::unique_ptr<curl_slist, CurlFree> list;
  for (const auto& [name, value] : headers) {
    if (which == Headers::kAcceptOnly && !same_header_name(name, "Accept")) {
      continue;
    }
    // "Name:" alone would remove a header; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl_slist_append(list.get(), line.c_str());
    if (appended == nullptr) {
      return std::nullopt;
    }
    static_cast<void>(list.release());
    list.reset(appended);
  }
  return list;
}

// What stays the same for every hop of a request.
void set_options(CURL* handle, const HttpRequest& request, Transfer& transfer, char* message) {
  // Only these protocols, also after a redirect: a manifest must not lead the client to file: or ftp:.
  const char* protocols = request.allow_http ? "https,http" : "https";
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kUpdaterUserAgent).c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.min_speed));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.slow_period.count()));
  if (request.proxy) {
    curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy->c_str());
  } else {
    // The environment's proxy settings do not apply: only the check's own "proxy" does.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
  }
  if (request.accept_invalid_certs) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
  }
  if (request.accept_invalid_hostnames) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request, const ChunkHandler& on_chunk) {
  init_curl_once();
  const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    return std::unexpected(std::string("the HTTP client could not be created"));
  }
  auto own_headers = header_list(request.headers, Headers::kAll);
  auto carried_headers = header_list(request.headers, Headers::kAcceptOnly);
  const auto origin = origin_of(request.url);
  if (!own_headers || !carried_headers) {
    return std::unexpected(std::string("out of memory"));
  }
  Transfer transfer{curl.get(), request, on_chunk, {}, 0, std::nullopt, false};
  char message[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  set_options(handle, request, transfer, message);
  using Clock = std::chrono::steady_clock;
  const auto deadline = request.timeout ? std::optional(Clock::now() + *request.timeout) : std::nullopt;
  // Redirects are followed here, not by libcurl, which would send the page's headers to any host a
  // redirect names: only a hop back to the first URL's origin gets them.
  std::string url = request.url;
  for (long hop = 0;; ++hop) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    const bool same_origin = origin && origin_of(url) == origin;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, same_origin ? own_headers->get() : carried_headers->get());
    if (deadline) {
      // The time limit is the whole request's, redirects included.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
    }
    transfer.response = {};
    transfer.received = 0;
    transfer.error_page_cut = false;
    message[0] = '\0';
    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK && !transfer.error_page_cut) {
      if (transfer.stopped_because) {
        return std::unexpected(*transfer.stopped_because);
      }
      return std::unexpected(message[0] != '\0' ? std::string(message)
                                                : std::string(curl_easy_strerror(result)));
    }
    transfer.response.status = status_of(handle);
    const char* next = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next);
    if (!is_redirect(transfer.response.status) || next == nullptr) {
      return std::move(transfer.response);
    }
    if (hop == kMaxRedirects) {
      return std::unexpected("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    }
    url = next;
  }
}

}  // namespace larkmoor::updater
