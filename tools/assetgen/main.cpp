// assetgen DIST BLOB SOURCE [FUNCTION]
//
// Reads the bundle directory DIST and writes an asset store: BLOB, the Brotli bodies, and SOURCE, the C++
// table over them, returned by larkmoor::FUNCTION() (default embedded_asset_table; see
// src/assets/embedded_asset_table.hpp). Run by the build whenever a file below DIST changes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "bundle.hpp"
#include "store_writer.hpp"

namespace {

using larkmoor::Result;

// One check after closing covers a failed open, write or close, because a stream's error state
// stays set once raised.
Result<> write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only here; leaving it to the
  // destructor would lose that error.
  out.close();
  if (!out) {
    return larkmoor::fail(larkmoor::ErrorCode::kUnavailable, "cannot write " + path.string());
  }
  return {};
}

// The bundle is read and packed before either output is opened, so a bad bundle leaves earlier
// outputs untouched. The blob is written first: if the source then fails, the new blob stays on
// disk.
Result<> generate(const std::filesystem::path& dist, const std::filesystem::path& blob_path,
                  const std::filesystem::path& source_path, std::string_view function) {
  using namespace larkmoor::assetgen;
  auto files = read_bundle(dist);
  if (!files) {
    return std::unexpected(std::move(files.error()));
  }
  const BundleHashes hashes = hash_bundle(*files);
  auto store = pack_bundle(*files);
  if (!store) {
    return std::unexpected(std::move(store.error()));
  }
  const std::string_view blob(reinterpret_cast<const char*>(store->blob.data()), store->blob.size());
  if (auto written = write_file(blob_path, blob); !written) {
    return written;
  }
  // The path ends up in an .incbin directive, which the assembler resolves from its own working
  // directory, not this tool's.
  const std::string absolute_blob = std::filesystem::absolute(blob_path).string();
  if (auto written = write_file(source_path, generated_source(*store, hashes, absolute_blob, function));
      !written) {
    return written;
  }
  // Counts every key's file, duplicates included: two identical 100-byte files add 200 here but
  // share one body in the blob.
  std::size_t total = 0;
  for (const BundleFile& file : *files) {
    total += file.bytes.size();
  }
  std::printf(
      "assetgen: %zu keys, %zu distinct bodies, %zu bytes compressed to %zu; %zu script hashes, %zu pages\n",
      files->size(), store->bodies, total, store->blob.size(), hashes.global.size(), hashes.pages.size());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // The program name counts too, so three arguments give a size of 4 and the optional fourth gives
  // 5.
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  // args[4] is read only when it exists; with a wrong count the default stands in until the test
  // below rejects the call.
  const std::string_view function = args.size() == 5 ? args[4] : "embedded_asset_table";
  if ((args.size() != 4 && args.size() != 5) || !larkmoor::assetgen::is_identifier(function)) {
    std::fprintf(stderr, "usage: assetgen DIST BLOB SOURCE [FUNCTION]\n");
    return 2;
  }
  if (auto done = generate(args[1], args[2], args[3], function); !done) {
    std::fprintf(stderr, "assetgen: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
