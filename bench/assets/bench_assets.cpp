// Throughput of the app protocol over the embedded store, each figure beside a baseline measured in the
// same run, so the ratios hold on any machine:
//
//   1. requests per second for the entry page (lookup, decompression, policy rewrite, typing), against
//      decompressing the same page alone;
//   2. decompression throughput of the largest compressible asset and of the entry page through the store,
//      against libbrotli's one-shot decoder on the same stored bytes into a buffer of the known size.
#include <brotli/decode.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/app_protocol.hpp"
#include "assets/embedded_asset_store.hpp"
#include "assets/embedded_asset_table.hpp"

namespace larkmoor {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMinimumRun = std::chrono::milliseconds(1500);
// A smoke run only shows that every figure is still made.
constexpr auto kSmokeRun = std::chrono::milliseconds(20);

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
Rate measure(Clock::duration minimum, const std::function<std::size_t()>& work) {
  std::size_t sink = 0;
  std::size_t runs = 0;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  while (elapsed < minimum) {
    sink += work();
    ++runs;
    elapsed = Clock::now() - start;
  }
  if (sink == 0) {
    std::puts("(nothing was produced)");
  }
  return {static_cast<double>(runs) / std::chrono::duration<double>(elapsed).count(), runs};
}

void entry_page(const AssetStore& store, Clock::duration minimum) {
  AppProtocolConfig config;
  config.content_security_policy = std::string(kPolicy);
  const Rate full = measure(minimum, [&] {
    return answer_app_protocol(store, config, "shell://localhost/", "https://larkmoor.example").body.size();
  });
  const Rate baseline = measure(minimum, [&] { return store.get("/index.html").value_or("").size(); });
  std::printf("entry page, full response:        %10.0f requests/s\n", full.per_second);
  std::printf("entry page, decompression only:   %10.0f requests/s (baseline)\n", baseline.per_second);
  std::printf("  full response / decompression:  %10.2f\n", full.per_second / baseline.per_second);
}

// A store lookup with its decompression, against libbrotli's one-shot decoder on the same stored bytes.
void against_libbrotli(Clock::duration minimum, const AssetStore& store, const EmbeddedAssetTable& table,
                       const EmbeddedAssetRecord& record) {
  const std::string key(record.key);
  const double megabytes = static_cast<double>(record.size) / 1e6;
  const auto stored = table.blob.subspan(record.offset, record.length);
  const Rate ours = measure(minimum, [&] { return store.get(key).value_or("").size(); });
  bool decoded = true;
  const Rate baseline = measure(minimum, [&] {
    std::string output(record.size, '\0');
    std::size_t produced = output.size();
    decoded = decoded && BrotliDecoderDecompress(stored.size(), stored.data(), &produced,
                                                 reinterpret_cast<std::uint8_t*>(output.data())) ==
                             BROTLI_DECODER_RESULT_SUCCESS;
    return produced;
  });
  std::printf("%s: %zu bytes, %zu compressed\n", key.c_str(), record.size, record.length);
  std::printf("  store lookup and decompression: %10.1f MB/s\n", ours.per_second * megabytes);
  if (!decoded) {
    std::puts("  libbrotli's one-shot decoder failed on the stored bytes");
    return;
  }
  std::printf("  BrotliDecoderDecompress:        %10.1f MB/s (baseline)\n", baseline.per_second * megabytes);
  std::printf("  store / libbrotli:              %10.2f\n", ours.per_second / baseline.per_second);
}

// The largest asset that Brotli really compresses (to half its size or less; images it stores almost as they
// are) and the entry page.
void decompression(const AssetStore& store, Clock::duration minimum) {
  const EmbeddedAssetTable table = embedded_asset_table();
  const EmbeddedAssetRecord* largest = nullptr;
  const EmbeddedAssetRecord* entry = nullptr;
  for (const EmbeddedAssetRecord& record : table.assets) {
    if (record.length * 2 <= record.size && (largest == nullptr || record.size > largest->size)) {
      largest = &record;
    }
    if (record.key == "/index.html") {
      entry = &record;
    }
  }
  for (const EmbeddedAssetRecord* record : {largest, entry == largest ? nullptr : entry}) {
    if (record != nullptr) {
      against_libbrotli(minimum, store, table, *record);
    }
  }
}

}  // namespace
}  // namespace larkmoor

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc > 1 && !smoke) {
    std::puts("usage: bench_assets [--smoke]");
    return 2;
  }
  const auto minimum = smoke ? larkmoor::kSmokeRun : larkmoor::kMinimumRun;
  const auto store = larkmoor::embedded_asset_store();
  larkmoor::entry_page(*store, minimum);
  larkmoor::decompression(*store, minimum);
  return 0;
}
