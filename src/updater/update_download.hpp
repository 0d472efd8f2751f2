// Downloading an offered update: the archive is fetched into memory, its progress reported, and nothing is
// kept unless it verifies against the release's signature with the updater's key.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/http_client.hpp"
#include "updater/update_check.hpp"

namespace larkmoor::updater {

// The most an archive may be; a longer download stops.
inline constexpr std::uint64_t kMaxDownloadSize = std::uint64_t{1} << 30;

struct DownloadOptions {
  std::optional<HttpHeaders> headers;  // replace the check's entirely
  std::optional<std::chrono::milliseconds> timeout;
};

// Receives {"event":"Started","data":{"contentLength":N|null}}, {"event":"Progress","data":{"chunkLength":N}}
// per chunk, and {"event":"Finished"}.
using ProgressSink = std::function<void(nlohmann::json event)>;

// The verified archive, or the error's text ("`Download request failed with status: 404 Not Found`", the
// client's message, or the verification's).
[[nodiscard]] std::expected<std::string, std::string> download_update(const PendingUpdate& update,
                                                                      const DownloadOptions& options,
                                                                      const ProgressSink& progress,
                                                                      std::stop_token stop = {});

}  // namespace larkmoor::updater
