// Throughput of the app protocol over the embedded store, each figure beside a baseline measured in the
// same run, so the ratios hold on any machine:
//
//   1. requests per second for the entry page (lookup, decompression, policy rewrite, typing), against
//      decompressing the same page alone;
//   2. decompression throughput of the largest asset and of the entry page, against the `brotli -d`
//      command decompressing the same stored bytes (process start included, and net of it, measured on
//      an empty stream).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/app_protocol.hpp"
#include "assets/embedded_asset_store.hpp"
#include "assets/embedded_asset_table.hpp"
#include "run_command.hpp"

namespace larkmoor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMinimumRun = std::chrono::milliseconds(1500);

// A policy of the shell's shape: seven directives, outside origins in the places the shell has them.
constexpr std::string_view kPolicy =
    "default-src 'self' shell:; script-src 'self'; style-src 'self' https://fonts.googleapis.com; "
    "font-src 'self' https://fonts.gstatic.com; img-src 'self' data: https://larkmoor.example "
    "https://*.larkmoor.example; connect-src 'self' https://api.larkmoor.example "
    "https://api-staging.larkmoor.example https://*.vercel.app https://*.s3.amazonaws.com "
    "https://*.r2.cloudflarestorage.com https://larkmoor.example https://*.larkmoor.example; object-src "
    "'none'";

struct Rate {
  double per_second = 0;
  std::size_t runs = 0;
};

// Repeats `work` until the minimum run time has passed; `work` returns a byte count that is kept, so the
// optimiser cannot drop it.
Rate measure(const std::function<std::size_t()>& work) {
  std::size_t sink = 0;
  std::size_t runs = 0;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  while (elapsed < kMinimumRun) {
    sink += work();
    ++runs;
    elapsed = Clock::now() - start;
  }
  if (sink == 0) {
    std::puts("(nothing was produced)");
  }
  return {static_cast<double>(runs) / std::chrono::duration<double>(elapsed).count(), runs};
}

// Runs `brotli -d -c file` with its output thrown away; true when it succeeded.
bool run_brotli(const std::filesystem::path& file) {
  return bench::run_command({LARKMOOR_BROTLI_COMMAND, "-d", "-c", file.string()});
}

class TemporaryFile {
 public:
  TemporaryFile(const std::string& name, std::span<const std::uint8_t> bytes)
      : path_(std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()))) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TemporaryFile() { std::filesystem::remove(path_); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void entry_page(const AssetStore& store) {
  AppProtocolConfig config;
  config.content_security_policy = std::string(kPolicy);
  const Rate full = measure([&] {
    return answer_app_protocol(store, config, "shell://localhost/", "https://larkmoor.example").body.size();
  });
  const Rate baseline = measure([&] { return store.get("/index.html").value_or("").size(); });
  std::printf("entry page, full response:        %10.0f requests/s\n", full.per_second);
  std::printf("entry page, decompression only:   %10.0f requests/s (baseline)\n", baseline.per_second);
  std::printf("  full response / decompression:  %10.2f\n", full.per_second / baseline.per_second);
}

// Decompression of one stored body in process, against the brotli command on the same bytes.
void against_brotli_command(const AssetStore& store, const EmbeddedAssetTable& table,
                            const EmbeddedAssetRecord& record) {
  const std::string key(record.key);
  const double megabytes = static_cast<double>(record.size) / 1e6;
  const Rate ours = measure([&] { return store.get(key).value_or("").size(); });

  const TemporaryFile stored("bench_assets_body.br", table.blob.subspan(record.offset, record.length));
  static constexpr std::uint8_t kEmptyStream[] = {0x3F};  // a complete Brotli stream of zero bytes
  const TemporaryFile empty("bench_assets_empty.br", kEmptyStream);
  bool brotli_ok = true;
  const Rate command = measure([&] {
    brotli_ok = brotli_ok && run_brotli(stored.path());
    return std::size_t{1};
  });
  const Rate start_up = measure([&] {
    brotli_ok = brotli_ok && run_brotli(empty.path());
    return std::size_t{1};
  });

  std::printf("%s: %zu bytes, %zu compressed\n", key.c_str(), record.size, record.length);
  std::printf("  in-process decompression:       %10.1f MB/s\n", ours.per_second * megabytes);
  if (!brotli_ok) {
    std::printf("  the brotli command (%s) did not run; install Debian's brotli\n", LARKMOOR_BROTLI_COMMAND);
    return;
  }
  const double command_seconds = 1 / command.per_second;
  const double net_seconds = command_seconds - 1 / start_up.per_second;
  std::printf("  brotli -d, process included:    %10.1f MB/s (baseline)\n", megabytes / command_seconds);
  std::printf("  in-process / brotli -d:         %10.2f\n", ours.per_second * command_seconds);
  if (net_seconds > 0) {
    std::printf("  brotli -d, net of process start:%10.1f MB/s\n", megabytes / net_seconds);
    std::printf("  in-process / net brotli -d:     %10.2f\n", ours.per_second * net_seconds);
  }
}

// The largest asset (an image, which Brotli stores almost as it is) and the entry page (text, which it
// really compresses).
void decompression(const AssetStore& store) {
  const EmbeddedAssetTable table = embedded_asset_table();
  const EmbeddedAssetRecord* largest = nullptr;
  const EmbeddedAssetRecord* entry = nullptr;
  for (const EmbeddedAssetRecord& record : table.assets) {
    if (largest == nullptr || record.size > largest->size) {
      largest = &record;
    }
    if (record.key == "/index.html") {
      entry = &record;
    }
  }
  for (const EmbeddedAssetRecord* record : {largest, entry}) {
    if (record != nullptr) {
      against_brotli_command(store, table, *record);
    }
  }
}

}  // namespace
}  // namespace larkmoor

int main() {
  const auto store = larkmoor::embedded_asset_store();
  larkmoor::entry_page(*store);
  larkmoor::decompression(*store);
  return 0;
}
