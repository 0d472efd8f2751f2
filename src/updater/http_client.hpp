// HTTP GET for the updater (libcurl, the system's CA store): https only unless plain http is allowed, the
// same rule for every redirect (at most 5), a total time limit, a proxy for every scheme, a cap on the body,
// and of an error page only its start.
//
//   HttpRequest request{.url = "https://h.example/x", .headers = {{"Accept", "application/json"}}};
//   auto response = http_get(request, [](const HttpResponse& head, std::string_view chunk) { return true; });
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkmoor::updater {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  // Sent in order; a name given twice is sent twice. They may carry the page's credentials, so a redirect to
  // another origin (scheme, host and port) takes only "Accept" along.
  HttpHeaders headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool allow_http = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  std::uint64_t max_body = std::uint64_t{1} << 30;
  std::stop_token stop;  // a stop request ends the transfer with an error
  // A dead server cannot hold a request forever: the connection must be made within `connect_timeout`, and a
  // transfer (waiting for the answer included) that stays under `min_speed` bytes a second for `slow_period`
  // is given up. `timeout`, when shorter, ends the request first.
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  std::uint32_t min_speed = 1024;
  std::chrono::seconds slow_period = std::chrono::seconds(60);
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;                          // of the final response, names as sent
  std::optional<std::uint64_t> content_length;  // when announced
  std::string body;                             // empty when the chunks went to a handler
};

// Called with each chunk of a successful (2xx) response's body as it arrives; false stops the transfer.
// Without one, and for other statuses, the body is collected into the response.
// `head` is the response so far: its headers and announced length.
using ChunkHandler = std::function<bool(const HttpResponse& head, std::string_view chunk)>;

// Whether two header names are the same (they compare without case).
[[nodiscard]] bool same_header_name(std::string_view a, std::string_view b);

// How much of an error page (a status other than 2xx) is read; the rest is not waited for.
inline constexpr std::size_t kMaxErrorBody = 4096;

// The user agent of every request the updater makes.
inline constexpr std::string_view kUpdaterUserAgent = "larkmoor-updater/0.1.0";

// The response, or the client's message ("Operation timed out after 2001 milliseconds with 0 bytes
// received"). Statuses other than 2xx are responses, not errors.
[[nodiscard]] std::expected<HttpResponse, std::string> http_get(const HttpRequest& request,
                                                                const ChunkHandler& on_chunk = {});

}  // namespace larkmoor::updater
