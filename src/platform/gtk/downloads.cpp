#include "platform/gtk/downloads.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/download_name.hpp"
#include "base/entropy.hpp"
#include "base/file_descriptor.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/standard_directories.hpp"

// What WebKitGTK 2.50 does with a download's destination (measured on this machine, with a probe that listed
// the folder at every signal):
// - `decide-destination` hands over the suggested name with folder parts already dropped ("../evil.txt"
//   arrives as "evil.txt"); a link's `download` attribute arrives as written. The destination must be an
//   absolute path (a relative one is refused with a critical warning and the download waits for ever).
// - Once the response is in, the engine creates the destination itself, empty, and next to it an
//   intermediate "<destination>.wkdownload" that it writes the body into; `created-destination` then
//   reports a file:// URI. Just before `finished` it renames the intermediate file over the destination, so
//   the destination holds the whole body only from `finished` on.
// - With allow-overwrite FALSE an existing destination fails the download ("File exists", error 401), and
//   the engine then deletes that existing file, though it was never its own. The destination is therefore
//   always a fresh random name of ours, never a name anybody else could hold.
// - A connection closed mid-body fails with error 499 ("Connection terminated unexpectedly"); a cancel with
//   WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER (400). Either way both files are gone when `failed` is emitted,
//   and `finished` follows `failed`.
// - When the process ends with a download running, after its last window closed or killed, the network
//   process removes both files itself.
// - A response with "Content-Disposition: attachment" becomes a download even when its type could be shown,
//   in the top frame or a subframe, and downloads of every web view come through the context's
//   `download-started`.

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kIntermediateSuffix = ".wkdownload";

std::unexpected<Error> system_error(const std::string& what, int error) {
  const ErrorCode code = error == EACCES || error == EPERM || error == EROFS ? ErrorCode::kPermissionDenied
                                                                             : ErrorCode::kUnavailable;
  return fail(code, what + ": " + g_strerror(error));
}

// The user's download folder, made when missing: the XDG download folder, or ~/Downloads when the user's
// configuration names none.
Result<std::string> download_folder() {
  std::optional<std::string> folder = find_standard_directory(StandardDirectory::kDownloads);
  if (!folder) {
    const std::optional<std::string> home = find_standard_directory(StandardDirectory::kHome);
    if (!home) {
      return fail(ErrorCode::kNotFound, "no home folder to keep downloads in");
    }
    folder = *home + "/Downloads";
  }
  if (g_mkdir_with_parents(folder->c_str(), 0700) != 0) {
    return system_error("cannot make the download folder " + *folder, errno);
  }
  return *folder;
}

// A hidden name for the engine to write into: it starts with a dot, which no final name does, and is
// random, so that the engine's exclusive creation of it never meets a file that anybody else made.
Result<std::string> partial_name() {
  std::array<std::byte, 16> random{};
  if (auto filled = fill_random(random); !filled) {
    return std::unexpected(filled.error());
  }
  std::string name = ".partial-";
  constexpr std::string_view kHex = "0123456789abcdef";
  for (const std::byte byte : random) {
    name += kHex[std::to_integer<unsigned>(byte) >> 4];
    name += kHex[std::to_integer<unsigned>(byte) & 0xF];
  }
  return name + ".download";
}

// The last segment of the request's path, for a download that failed before any name was suggested.
std::string name_from_request(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  GUri* parsed = uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
  if (parsed == nullptr) {
    return std::string(kFallbackDownloadName);
  }
  const GCharPtr segment(g_path_get_basename(g_uri_get_path(parsed)));
  g_uri_unref(parsed);
  const GCharPtr decoded(g_uri_unescape_string(segment.get(), nullptr));
  return safe_download_name(decoded ? decoded.get() : segment.get());
}

FileDescriptor open_folder(const std::string& folder) {
  return FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Gives the finished partial file the first free final name. Nothing is ever replaced: the kernel refuses
// the rename when the name exists (and the next number is tried), which no check made beforehand could
// promise.
Result<std::string> move_into_place(const std::string& folder, const std::string& partial,
                                    const std::string& safe_name) {
  const FileDescriptor directory = open_folder(folder);
  if (!directory.valid()) {
    return system_error("cannot open the download folder " + folder, errno);
  }
  const int fd = directory.get();
  return claim_download_name(safe_name, [&](const std::string& name) -> Result<bool> {
    if (::renameat2(fd, partial.c_str(), fd, name.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) {
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      return system_error("cannot save " + name, errno);
    }
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name just as well.
    if (::linkat(fd, partial.c_str(), fd, name.c_str(), 0) != 0) {
      return errno == EEXIST ? Result<bool>(false) : system_error("cannot save " + name, errno);
    }
    ::unlinkat(fd, partial.c_str(), 0);
    return true;
  });
}

// The engine removes its files when a download fails; this makes sure, and covers a failure of our own.
void remove_partial_files(const std::string& folder, const std::string& partial) {
  if (partial.empty()) {
    return;
  }
  const FileDescriptor directory = open_folder(folder);
  if (directory.valid()) {
    ::unlinkat(directory.get(), partial.c_str(), 0);
    ::unlinkat(directory.get(), (partial + kIntermediateSuffix).c_str(), 0);
  }
}

}  // namespace

struct Downloads::Download {
  Downloads* owner;
  GObjectPtr<WebKitDownload> download;
  std::string safe_name;  // from the suggested name, once there is one
  std::string folder;
  std::string partial;  // the partial file's name in `folder`, once the destination is set
  // Set when the download failed (the engine's word, or ours, which comes first) or was cancelled.
  std::optional<std::pair<DownloadOutcome::State, std::string>> failure;
};

Downloads::Downloads(WebKitWebContext* context, Reporter report)
    : context_(context), report_(std::move(report)) {
  started_handler_ =
      g_signal_connect(context_, "download-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                         static_cast<Downloads*>(self)->start(download);
                       }),
                       this);
}

Downloads::~Downloads() {
  g_signal_handler_disconnect(context_, started_handler_);
  for (auto& [object, download] : downloads_) {
    g_signal_handlers_disconnect_by_data(object, download.get());
    webkit_download_cancel(object);
    remove_partial_files(download->folder, download->partial);
  }
}

void Downloads::start(WebKitDownload* object) {
  auto owned = std::make_unique<Download>(Download{this, retain(object), {}, {}, {}, {}});
  Download* tracked = owned.get();
  downloads_.insert_or_assign(object, std::move(owned));
  g_signal_connect(object, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload*, gchar* suggested, gpointer data) -> gboolean {
                     auto* download = static_cast<Download*>(data);
                     download->owner->decide_destination(*download, suggested);
                     return TRUE;
                   }),
                   tracked);
  g_signal_connect(object, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                     auto* download = static_cast<Download*>(data);
                     download->owner->failed(*download, error);
                   }),
                   tracked);
  g_signal_connect(object, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                     auto* download = static_cast<Download*>(data);
                     download->owner->finished(*download);
                   }),
                   tracked);
}

void Downloads::decide_destination(Download& download, const char* suggested_name) {
  download.safe_name = safe_download_name(suggested_name != nullptr ? suggested_name : "");
  auto folder = download_folder();
  auto partial = folder ? partial_name() : Result<std::string>(std::unexpected(folder.error()));
  if (!partial) {
    download.failure.emplace(DownloadOutcome::State::kFailed, partial.error().message);
    webkit_download_cancel(download.download.get());
    return;
  }
  download.folder = std::move(*folder);
  download.partial = std::move(*partial);
  webkit_download_set_allow_overwrite(download.download.get(), FALSE);
  webkit_download_set_destination(download.download.get(),
                                  (download.folder + "/" + download.partial).c_str());
}

void Downloads::failed(Download& download, const GError* error) {
  if (download.failure) {
    return;  // our own reason came first; the engine's cancel only follows from it
  }
  const bool cancelled = error != nullptr && error->domain == WEBKIT_DOWNLOAD_ERROR &&
                         error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
  download.failure.emplace(cancelled ? DownloadOutcome::State::kCancelled : DownloadOutcome::State::kFailed,
                           error != nullptr ? error->message : "");
}

void Downloads::finished(Download& download) {
  if (download.safe_name.empty()) {
    download.safe_name = name_from_request(download.download.get());
  }
  if (!download.failure && download.partial.empty()) {
    download.failure.emplace(DownloadOutcome::State::kFailed, "the download had no destination");
  }
  if (download.failure) {
    remove_partial_files(download.folder, download.partial);
    auto [state, error] = std::move(*download.failure);
    report(download, state, std::move(error));
    forget(download);
    return;
  }
  auto saved = move_into_place(download.folder, download.partial, download.safe_name);
  if (!saved) {
    remove_partial_files(download.folder, download.partial);
    report(download, DownloadOutcome::State::kFailed, saved.error().message);
  } else {
    download.safe_name = std::move(*saved);
    report(download, DownloadOutcome::State::kFinished, {});
  }
  forget(download);
}

void Downloads::report(const Download& download, DownloadOutcome::State state, std::string error) const {
  if (report_) {
    report_(DownloadOutcome{state, download.safe_name, download.folder, std::move(error)});
  }
}

void Downloads::forget(Download& download) {
  WebKitDownload* object = download.download.get();
  g_signal_handlers_disconnect_by_data(object, &download);
  // The engine is still inside this download's signal: the last reference goes once the loop is idle.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
      download.download.release(), g_object_unref);
  downloads_.erase(object);
}

}  // namespace larkmoor::platform::gtk
