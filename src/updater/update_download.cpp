#include "updater/update_download.hpp"

#include <algorithm>
#include <map>

#include "updater/minisign.hpp"

namespace larkmoor::updater {
namespace {

std::string status_text(long status) {
  static const std::map<long, std::string_view> kReasons = {
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  const auto reason = kReasons.find(status);
  return std::to_string(status) + (reason == kReasons.end() ? "" : " " + std::string(reason->second));
}

}  // namespace

std::expected<std::string, std::string> download_update(const PendingUpdate& update,
                                                        const DownloadOptions& options,
                                                        const ProgressSink& progress, std::stop_token stop) {
  HttpRequest request;
  request.url = update.download_url;
  request.headers = options.headers.value_or(update.headers);
  if (!has_header(request.headers, "Accept")) {
    request.headers.emplace_back("Accept", "application/octet-stream");
  }
  request.timeout = options.timeout ? options.timeout : update.timeout;
  request.proxy = update.proxy;
  request.allow_http = update.settings.insecure_transport;
  request.accept_invalid_certs = update.settings.accept_invalid_certs;
  request.accept_invalid_hostnames = update.settings.accept_invalid_hostnames;
  request.max_body = kMaxDownloadSize;
  request.stop = std::move(stop);

  std::string archive;
  bool started = false;
  auto response = http_get(request, [&](const HttpResponse& head, std::string_view chunk) {
    if (!started) {
      started = true;
      // One allocation for an archive that says how long it is (the client stops one that lies past the cap).
      archive.reserve(static_cast<std::size_t>(std::min(head.content_length.value_or(0), kMaxDownloadSize)));
      const nlohmann::json length =
          head.content_length ? nlohmann::json(*head.content_length) : nlohmann::json();
      progress({{"event", "Started"}, {"data", {{"contentLength", length}}}});
    }
    progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    archive.append(chunk);
    return true;
  });
  if (!response) {
    return std::unexpected(response.error());
  }
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("`Download request failed with status: " + status_text(response->status) + "`");
  }
  progress({{"event", "Finished"}});
  if (auto verified = verify_minisign(archive, update.settings.pubkey, update.signature); !verified) {
    return std::unexpected(verified.error());
  }
  return archive;
}

}  // namespace larkmoor::updater
