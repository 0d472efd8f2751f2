/*
 * Downloads the archive of an offered update into memory, reports progress as JSON events, and
 * returns the bytes only after their signature checks out. The request is built from what the
 * check stored in the PendingUpdate, with headers and timeout open to replacement by the
 * download's own options. A callback gathers the body chunk by chunk; once the request is over,
 * the status is tested first and the signature last. The reason phrases at the top serve only the
 * error text for a failed status.
 */
#include "updater/update_download.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "updater/minisign.hpp"

namespace larkmoor::updater {
namespace {

// The reason phrases of RFC 9110, section 15, and of the other statuses in IANA's HTTP status code registry
// (RFC 6585, 7725, 8297, 4918, 3229, 2295, 2774). A status without one (an unused or unregistered number) is
// written as its number alone.
constexpr std::pair<long, std::string_view> kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};
// Pairs compare by number first, so this also proves the order by number that lower_bound relies
// on. A row added out of place stops the build.
static_assert(std::ranges::is_sorted(kReasons), "looked up by binary search");

std::string_view reason_phrase(long status) {
  // lower_bound gives the first row whose number is not below the status, which need not be a
  // match. 418 lands on the row for 421 and 599 on the end of the table, so both the end and the
  // number are tested before the phrase is used.
  const auto* found =
      std::ranges::lower_bound(kReasons, status, {}, &std::pair<long, std::string_view>::first);
  return found != std::end(kReasons) && found->first == status ? found->second : std::string_view();
}

// "404 Not Found", or "599" for a status without a reason phrase.
std::string status_text(long status) {
  const std::string_view reason = reason_phrase(status);
  return std::to_string(status) + (reason.empty() ? "" : " " + std::string(reason));
}

}  // namespace

std::expected<std::string, std::string> download_update(const PendingUpdate& update,
                                                        const DownloadOptions& options,
                                                        const ProgressSink& progress, std::stop_token stop) {
  HttpRequest request;
  request.url = update.download_url;
  // Headers given for the download replace the stored ones as a whole; the two lists are not
  // merged. An empty list counts as given, so it drops the stored headers too.
  request.headers = options.headers.value_or(update.headers);
  if (!has_header(request.headers, "Accept")) {
    request.headers.emplace_back("Accept", "application/octet-stream");
  }
  // A timeout given for the download wins over the one stored by the check; with neither, the
  // request gets none.
  request.timeout = options.timeout ? options.timeout : update.timeout;
  request.proxy = update.proxy;
  // Transport and certificate settings are those stored with the update at the time of the check,
  // not ones read anew.
  request.allow_http = update.settings.insecure_transport;
  request.accept_invalid_certs = update.settings.accept_invalid_certs;
  request.accept_invalid_hostnames = update.settings.accept_invalid_hostnames;
  request.max_body = kMaxDownloadSize;
  request.stop = std::move(stop);

  std::string archive;
  // Lives outside the callback, which captures it by reference, so that "Started" is sent once and
  // not for each chunk.
  bool started = false;
  auto response = http_get(request, [&](const HttpResponse& head, std::string_view chunk) {
    if (!started) {
      started = true;
      // One allocation for an archive that says how long it is (the client stops one that lies past the cap).
      archive.reserve(static_cast<std::size_t>(std::min(head.content_length.value_or(0), kMaxDownloadSize)));
      // An unknown length is sent as null, so the contentLength key is there either way.
      const nlohmann::json length =
          head.content_length ? nlohmann::json(*head.content_length) : nlohmann::json();
      // A braced list of key and value pairs becomes a JSON object, hence the extra braces around
      // a single pair. The event reads {"event": "Started", "data": {"contentLength": 1000}} for a
      // body of 1000 bytes.
      progress({{"event", "Started"}, {"data", {{"contentLength", length}}}});
    }
    // chunkLength is the size of this chunk alone, not a running total; a receiver has to add the
    // chunks up to compare them with contentLength.
    progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    archive.append(chunk);
    return true;
  });
  if (!response) {
    return std::unexpected(response.error());
  }
  // The callback does not look at the status, so bytes gathered from an error answer are dropped
  // here, before "Finished" is sent and before the signature is checked.
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("`Download request failed with status: " + status_text(response->status) + "`");
  }
  // "Finished" means that the transfer is over, not that the archive was accepted: the signature
  // check comes after it and can still fail the call.
  progress({{"event", "Finished"}});
  // The signature covers the whole archive, so it can be checked only now that the last chunk is
  // in. On a mismatch the caller gets the error text and none of the bytes.
  if (auto verified = verify_minisign(archive, update.settings.pubkey, update.signature); !verified) {
    return std::unexpected(verified.error());
  }
  return archive;
}

}  // namespace larkmoor::updater
