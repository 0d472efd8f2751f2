/*
 * Reads a directory tree into memory under sorted keys, then derives hash sources from it: from
 * the whole bytes of ".js" files and from the inline scripts of ".html" pages. The first file that
 * cannot be read ends the reading with its error. hash_bundle() keeps the order it is given, so it
 * relies on read_bundle() for key order.
 */
#include "bundle.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "hash_source.hpp"
#include "inline_scripts.hpp"

namespace larkmoor::assetgen {
namespace {

Result<std::string> read_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) {
    return fail(ErrorCode::kUnavailable, "cannot open " + path.string());
  }
  // On an error file_size() returns the largest possible value, so the check above must come
  // before this allocation.
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    return fail(ErrorCode::kUnavailable, "cannot read " + path.string());
  }
  return bytes;
}

}  // namespace

Result<std::vector<BundleFile>> read_bundle(const std::filesystem::path& dist) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(dist, error);
  if (error) {
    return fail(ErrorCode::kNotFound,
                "cannot read the bundle directory " + dist.string() + ": " + error.message());
  }
  std::vector<BundleFile> files;
  for (const auto& entry : walk) {
    if (!entry.is_regular_file()) {
      continue;
    }
    auto bytes = read_file(entry.path());
    if (!bytes) {
      return std::unexpected(std::move(bytes.error()));
    }
    std::string key = "/";
    // With `dist` as "out", the file out/js/app.js gets the key "/js/app.js".
    key += entry.path().lexically_relative(dist).generic_string();
    files.push_back({std::move(key), std::move(*bytes)});
  }
  // Directory iteration has no fixed order; sorting gives the same list for the same tree.
  std::ranges::sort(files, {}, &BundleFile::key);
  return files;
}

namespace {

// The engine hashes a script's text as the HTML parser hands it over: every CR LF and every lone CR has
// become LF by then.
std::string parsed_line_endings(std::string_view text) {
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      normalised.push_back(text[i]);
    } else {
      normalised.push_back('\n');
      // Skips the LF of a CR LF pair: "a\r\r\nb" becomes "a\n\nb", one LF for the lone CR and one
      // for the pair.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    }
  }
  return normalised;
}

}  // namespace

BundleHashes hash_bundle(std::span<const BundleFile> files) {
  BundleHashes hashes;
  for (const BundleFile& file : files) {
    if (file.key.ends_with(".js")) {
      hashes.global.push_back(sha256_hash_source(file.bytes));
    }
    if (!file.key.ends_with(".html")) {
      continue;
    }
    // A page without inline scripts still gets its entry, with an empty list.
    PageHashList& page = hashes.pages.emplace_back(PageHashList{file.key, {}});
    for (std::string_view text : inline_script_texts(file.bytes)) {
      page.hashes.push_back(sha256_hash_source(parsed_line_endings(text)));
    }
  }
  return hashes;
}

}  // namespace larkmoor::assetgen
