#include "base/download_name.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/translation.hpp"
#include "base/url/unicode.hpp"

namespace larkmoor {
namespace {

constexpr std::size_t kMaxExtensionCharacters = 16;
// Suffixes of compressed files whose ".tar" belongs to the extension.
constexpr std::array<std::string_view, 9> kCompressionSuffixes = {"gz",   "bz2", "xz", "zst", "lz",
                                                                  "lzma", "lz4", "z",  "br"};

std::string_view last_component(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// C0, DEL and C1 controls (a terminal escape in a listing, a line break in a dialog), and the bidirectional
// formatting characters that can make "invoice<RLO>fdp.exe" read as "invoiceexe.pdf".
bool is_removed(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_space(char32_t c) {
  return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool is_ascii_alphanumeric(char c) {
  return url::is_ascii_alphanumeric(static_cast<unsigned char>(c));
}

// The dot that starts a plain ".xyz" extension ending at `end`, or npos. Never the first character: a name
// is not all extension.
std::size_t simple_extension_start(std::string_view name, std::size_t end) {
  const std::size_t dot = name.substr(0, end).find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::string_view::npos;
  }
  const std::string_view extension = name.substr(dot + 1, end - dot - 1);
  if (extension.empty() || extension.size() > kMaxExtensionCharacters ||
      !std::ranges::all_of(extension, is_ascii_alphanumeric)) {
    return std::string_view::npos;
  }
  return dot;
}

// Drops whole code points from the end of `stem` until `stem`, `suffix` and `extension` fit the limit
// together, then the white space the cut may have left at its end. `stem` is valid UTF-8.
std::string fit(std::string stem, std::string_view suffix, std::string_view extension) {
  const std::size_t room = kMaxDownloadNameBytes - suffix.size() - extension.size();
  if (stem.size() > room) {
    std::size_t cut = room;
    // Back to the first byte of a code point: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    stem.resize(cut);
    while (!stem.empty() && stem.back() == ' ') {
      stem.pop_back();
    }
  }
  stem += suffix;
  stem += extension;
  return stem;
}

}  // namespace

std::size_t download_extension_start(std::string_view name) {
  const std::size_t dot = simple_extension_start(name, name.size());
  if (dot == std::string_view::npos) {
    return name.size();
  }
  const std::string lowered = url::ascii_lowercase(name.substr(dot + 1));
  constexpr std::string_view kTar = ".tar";
  if (std::ranges::find(kCompressionSuffixes, lowered) != kCompressionSuffixes.end() && dot > kTar.size() &&
      url::ascii_case_insensitive_equal(name.substr(dot - kTar.size(), kTar.size()), kTar)) {
    return dot - kTar.size();
  }
  return dot;
}

std::string safe_download_name(std::string_view suggested) {
  std::u32string kept;
  for (const char32_t c : url::decode_utf8(last_component(suggested))) {
    if (!is_removed(c)) {
      kept.push_back(c);
    }
  }
  const auto first = std::ranges::find_if(kept, [](char32_t c) { return c != U'.' && !is_space(c); });
  kept.erase(kept.begin(), first);
  while (!kept.empty() && is_space(kept.back())) {
    kept.pop_back();
  }
  if (kept.empty()) {
    return std::string(kFallbackDownloadName);
  }
  std::string name = url::encode_utf8(kept);
  if (name.size() <= kMaxDownloadNameBytes) {
    return name;
  }
  const std::size_t extension = download_extension_start(name);
  return fit(name.substr(0, extension), "", std::string_view(name).substr(extension));
}

std::string numbered_download_name(std::string_view safe_name, unsigned number) {
  if (number == 0) {
    return std::string(safe_name);
  }
  const std::size_t extension = download_extension_start(safe_name);
  return fit(std::string(safe_name.substr(0, extension)), " (" + std::to_string(number) + ")",
             safe_name.substr(extension));
}

Result<std::string> claim_download_name(std::string_view safe_name,
                                        const std::function<Result<bool>(const std::string& name)>& claim) {
  for (unsigned number = 0; number <= kMaxDownloadNumber; ++number) {
    std::string name = numbered_download_name(safe_name, number);
    auto claimed = claim(name);
    if (!claimed) {
      return std::unexpected(std::move(claimed.error()));
    }
    if (*claimed) {
      return name;
    }
  }
  return fail(ErrorCode::kUnavailable,
              fill(tr("every name up to \"{file}\" is taken"),
                   {{"file", numbered_download_name(safe_name, kMaxDownloadNumber)}}));
}

}  // namespace larkmoor
