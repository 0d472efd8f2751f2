#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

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
  std::unique_ptr<curl_slist, CurlFree> headers;
  for (const auto& [name, value] : request.headers) {
    // "Name:" alone would remove a header; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (appended == nullptr) {
      return std::unexpected(std::string("out of memory"));
    }
    static_cast<void>(headers.release());
    headers.reset(appended);
  }
  Transfer transfer{curl.get(), request, on_chunk, {}, 0, std::nullopt};
  // Only these protocols, also after a redirect: a manifest must not lead the client to file: or ftp:.
  const char* protocols = request.allow_http ? "https,http" : "https";
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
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
  if (request.timeout) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  }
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
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK && !transfer.error_page_cut) {
    if (transfer.stopped_because) {
      return std::unexpected(*transfer.stopped_because);
    }
    return std::unexpected(message[0] != '\0' ? std::string(message)
                                              : std::string(curl_easy_strerror(result)));
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  return std::move(transfer.response);
}

}  // namespace larkmoor::updater
