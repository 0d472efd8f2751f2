// The names downloads are saved under. A suggested name comes from the server or the page (a
// Content-Disposition header, a link's `download` attribute) and is hostile: it may climb out of the
// download folder, hide itself, carry terminal escapes or bidirectional overrides that disguise its
// extension, or be too long for the file system. These functions turn it into one plain file name and
// count it up when that name is taken.
//
//   safe_download_name("../../.bashrc")         -> "bashrc"
//   numbered_download_name("report.pdf", 2)     -> "report (2).pdf"
//   numbered_download_name("archive.tar.gz", 1) -> "archive (1).tar.gz"
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace larkmoor {

// The longest file name most Linux file systems take (NAME_MAX), in bytes.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;
// The name of a download that suggests nothing usable.
inline constexpr std::string_view kFallbackDownloadName = "download";
// How many numbered names are tried before giving up (a folder holding all of them is not a folder a
// download should keep filling).
inline constexpr unsigned kMaxDownloadNumber = 9999;

// A plain file name for `suggested`: only its last path component ("/" and "\" both separate), invalid
// UTF-8 replaced by U+FFFD, control characters (C0, DEL, C1) and bidirectional formatting characters
// removed, surrounding white space and leading dots dropped (so never hidden, never "." or ".."),
// kFallbackDownloadName when nothing is left, and at most kMaxDownloadNameBytes bytes, shortened in the
// stem so that the extension stays. Always valid UTF-8, never empty, never containing "/" or NUL.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// Where a name's extension starts: the last ".xyz" whose part after the dot is 1 to 16 ASCII letters and
// digits, taking a ".tar" before a compression suffix along (".tar.gz"), and never the whole name. The
// size of the name when it has none.
[[nodiscard]] std::size_t download_extension_start(std::string_view name);

// `number` 0: `safe_name` itself; otherwise `safe_name` with " (number)" before its extension, the stem
// shortened as needed so that the result still fits kMaxDownloadNameBytes. `safe_name` must come from
// safe_download_name.
[[nodiscard]] std::string numbered_download_name(std::string_view safe_name, unsigned number);

// Tries `safe_name`, then its numbered names in order, until `claim` takes one: `claim(name)` answers true
// when it took the name (created the file, moved a file there), false when the name is taken, or an error
// that ends the search. Returns the name claimed; fails with the claim's error, or kUnavailable after
// kMaxDownloadNumber.
[[nodiscard]] Result<std::string> claim_download_name(
    std::string_view safe_name, const std::function<Result<bool>(const std::string& name)>& claim);

}  // namespace larkmoor
