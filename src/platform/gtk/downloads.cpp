#include "platform/gtk/downloads.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "base/download_name.hpp"
#include "base/entropy.hpp"
#include "base/file_descriptor.hpp"
#include "base/progress_text.hpp"
#include "base/transfer_estimate.hpp"
#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/scheme_requests.hpp"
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
// - `decide-destination` may be left without a destination (returning TRUE): the engine then waits, writing
//   nothing, until one is set later, so a download can wait for the user's answer.
//
// Who started a download (measured with pages of two origins, each with frames of the other):
// - `download-started` comes before `decide-destination` for every kind: an attachment in the top frame or a
//   frame (after a response decision), a link with `download` (right after its navigation decision, with no
//   response decision), a blob: and a data: URL. The download's web view is the view of the page.
// - The download's request carries the Referer the engine computed for the document that asked: the full
//   URL for one of the same origin, the origin alone for another. A frame's script cannot choose it, only
//   withhold it (referrer policy), and it names the frame that asked, not the top document: a cross-origin
//   frame that loads a product URL in a frame of its own, navigates itself there or navigates the top frame
//   there (which the engine allows without a gesture) sends its own origin. A blob: URL's request has no
//   headers, but the URL names its creator's origin; a data: URL names nobody.
// - The navigation decision before it says whether the user's click or key press started it
//   (webkit_navigation_action_is_user_gesture), for the very URL the download then requests; a script's
//   click() is no gesture. The frame's name is the page's to choose and says nothing.

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kIntermediateSuffix = ".wkdownload";
constexpr const char* kFactsKey = "larkmoor-download-facts";
// The user's recent navigations a view keeps: enough for a few clicks in a row, and short-lived, so that an
// old click cannot vouch for a later download of the same URL.
constexpr std::size_t kMaxGestures = 8;
constexpr gint64 kGestureLifetimeUs = 10 * G_USEC_PER_SEC;

struct ViewFacts {
  std::string committed_uri;
  DownloadBar bar;                                      // of the view's window
  std::deque<std::pair<std::string, gint64>> gestures;  // (request URI, when), the newest last

  // Whether the user started a navigation to `uri` just now; each one vouches for one download.
  bool take_gesture(const std::string& uri) {
    const gint64 now = g_get_monotonic_time();
    std::erase_if(gestures, [now](const auto& gesture) { return now - gesture.second > kGestureLifetimeUs; });
    const auto found = std::ranges::find(gestures, uri, &std::pair<std::string, gint64>::first);
    if (found == gestures.end()) {
      return false;
    }
    gestures.erase(found);
    return true;
  }
};

ViewFacts* facts_of(WebKitWebView* view) {
  return view != nullptr ? static_cast<ViewFacts*>(g_object_get_data(G_OBJECT(view), kFactsKey)) : nullptr;
}

gboolean note_user_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type, gpointer) {
  ViewFacts* facts = facts_of(view);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || facts == nullptr) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr && webkit_navigation_action_is_user_gesture(action)) {
    if (facts->gestures.size() == kMaxGestures) {
      facts->gestures.pop_front();
    }
    facts->gestures.emplace_back(uri, g_get_monotonic_time());
  }
  return FALSE;  // only noted: the other handlers decide
}

void note_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  ViewFacts* facts = facts_of(view);
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED && facts != nullptr) {
    facts->committed_uri = uri != nullptr ? uri : "";
  }
}

// The document that asked for the download, as the engine names it (see above); empty when it names none.
std::string initiator_of(WebKitURIRequest* request, std::string_view uri) {
  constexpr std::string_view kBlob = "blob:";
  if (uri.starts_with(kBlob)) {
    return std::string(uri.substr(kBlob.size()));
  }
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referrer != nullptr ? referrer : "";
}

DownloadRequest describe(WebKitDownload* download) {
  DownloadRequest described;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  described.url = uri != nullptr ? uri : "";
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (ViewFacts* facts = facts_of(view)) {
    described.label = webview_label(view);
    described.top_document_url = facts->committed_uri;
    described.user_gesture = facts->take_gesture(described.url);
  }
  if (request != nullptr) {
    described.initiator_url = initiator_of(request, described.url);
  }
  return described;
}

std::unexpected<Error> system_error(int error, const std::string& what) {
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
      return fail(ErrorCode::kNotFound, tr("no home folder to keep downloads in"));
    }
    folder = *home + "/Downloads";
  }
  if (g_mkdir_with_parents(folder->c_str(), 0700) != 0) {
    const int error = errno;
    return system_error(error, fill(tr("cannot make the download folder {folder}"), {{"folder", *folder}}));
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
    const int error = errno;
    return system_error(error, fill(tr("cannot open the download folder {folder}"), {{"folder", folder}}));
  }
  const int fd = directory.get();
  const auto cannot_save = [](int error, const std::string& name) {
    return system_error(error, fill(tr("cannot save {file}"), {{"file", name}}));
  };
  return claim_download_name(safe_name, [&](const std::string& name) -> Result<bool> {
    if (::renameat2(fd, partial.c_str(), fd, name.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) {
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      return cannot_save(errno, name);
    }
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name just as well.
    if (::linkat(fd, partial.c_str(), fd, name.c_str(), 0) != 0) {
      return errno == EEXIST ? Result<bool>(false) : cannot_save(errno, name);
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
  enum class Decision { kUndecided, kAllowed, kRefused };
  Downloads* owner;
  std::uint64_t id;
  GObjectPtr<WebKitDownload> download;
  Decision decision = Decision::kUndecided;
  bool wants_destination = false;  // the engine asked for one before the answer came
  std::string safe_name;           // from the suggested name, once there is one
  std::string folder;
  std::string partial;  // the partial file's name in `folder`, once the destination is set
  // Set when the download failed (the engine's word, or ours, which comes first) or was cancelled.
  std::optional<std::pair<DownloadOutcome::State, std::string>> failure;
  std::string url{};    // what it downloads
  std::string label{};  // the window it came from
  // Once it has a destination, it shows in its window's bar: how far it has come, and how fast.
  std::optional<TransferEstimate> estimate{};
  std::chrono::steady_clock::time_point last_shown{};
};

Downloads::Downloads(WebKitWebContext* context, Decider decide, Reporter report)
    : context_(context), decide_(std::move(decide)), report_(std::move(report)) {
  started_handler_ =
      g_signal_connect(context_, "download-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                         static_cast<Downloads*>(self)->start(download);
                       }),
                       this);
}

Downloads::~Downloads() {
  if (tick_source_ != 0) {
    g_source_remove(tick_source_);
  }
  g_signal_handler_disconnect(context_, started_handler_);
  for (auto& [id, download] : downloads_) {
    WebKitDownload* object = download->download.get();
    g_signal_handlers_disconnect_by_data(object, download.get());
    webkit_download_cancel(object);
    remove_partial_files(download->folder, download->partial);
  }
}

GtkWidget* Downloads::watch(WebKitWebView* view) {
  auto facts = std::make_unique<ViewFacts>();
  GtkWidget* bar = facts->bar.widget();
  g_object_set_data_full(G_OBJECT(view), kFactsKey, facts.release(),
                         [](gpointer data) { std::unique_ptr<ViewFacts>(static_cast<ViewFacts*>(data)); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(note_user_navigation), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(note_commit), nullptr);
  return bar;
}

Result<> Downloads::download_again(WebKitWebView* view, const std::string& url) {
  ViewFacts* facts = facts_of(view);
  if (facts == nullptr) {
    return fail(ErrorCode::kNotFound, "the window's downloads are not watched");
  }
  // The user asked for it: it counts as their own, as a click on a link to it would.
  if (facts->gestures.size() == kMaxGestures) {
    facts->gestures.pop_front();
  }
  facts->gestures.emplace_back(url, g_get_monotonic_time());
  const GObjectPtr<WebKitDownload> started(webkit_web_view_download_uri(view, url.c_str()));
  if (!started) {
    return fail(ErrorCode::kUnavailable, "the engine did not start the download");
  }
  return {};
}

std::size_t Downloads::running() const {
  return static_cast<std::size_t>(std::ranges::count_if(downloads_, [](const auto& entry) {
    const Download& download = *entry.second;
    return download.decision == Download::Decision::kAllowed && !download.failure;
  }));
}

void Downloads::start(WebKitDownload* object) {
  const std::uint64_t id = next_id_++;
  auto owned = std::make_unique<Download>(
      Download{this, id, retain(object), Download::Decision::kUndecided, false, {}, {}, {}, {}});
  Download* tracked = owned.get();
  downloads_.insert_or_assign(id, std::move(owned));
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
  g_signal_connect(object, "received-data", G_CALLBACK(+[](WebKitDownload*, guint64, gpointer data) {
                     auto* download = static_cast<Download*>(data);
                     download->owner->show_progress(*download, ShowProgress::kWhenDue);
                   }),
                   tracked);
  DownloadRequest described = describe(object);
  tracked->url = described.url;
  tracked->label = described.label;
  if (!decide_) {
    answered(id, false);
    return;
  }
  decide_(std::move(described), [alive = std::weak_ptr<Downloads*>(alive_), id](bool allowed) {
    if (const auto owner = alive.lock()) {
      (*owner)->answered(id, allowed);
    }
  });
}

void Downloads::answered(std::uint64_t id, bool allowed) {
  const auto found = downloads_.find(id);
  if (found == downloads_.end() || found->second->decision != Download::Decision::kUndecided) {
    return;  // it ended meanwhile, or was answered already
  }
  Download& download = *found->second;
  if (!allowed) {
    download.decision = Download::Decision::kRefused;
    webkit_download_cancel(download.download.get());  // before it has a destination: nothing was written
    return;
  }
  download.decision = Download::Decision::kAllowed;
  if (download.wants_destination) {
    set_destination(download);
  }
}

void Downloads::decide_destination(Download& download, const char* suggested_name) {
  download.safe_name = safe_download_name(suggested_name != nullptr ? suggested_name : "");
  if (download.decision == Download::Decision::kUndecided) {
    download.wants_destination = true;  // the engine waits for it
  } else if (download.decision == Download::Decision::kAllowed) {
    set_destination(download);
  }
}

void Downloads::set_destination(Download& download) {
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
  show_in_bar(download);
}

DownloadBar* Downloads::bar_of(const Download& download) {
  ViewFacts* facts = facts_of(webkit_download_get_web_view(download.download.get()));
  return facts != nullptr ? &facts->bar : nullptr;
}

void Downloads::show_in_bar(Download& download) {
  DownloadBar* bar = bar_of(download);
  if (bar == nullptr) {
    return;
  }
  const std::uint64_t id = download.id;
  download.estimate.emplace(std::chrono::steady_clock::now());
  bar->add(id, download.safe_name, [alive = std::weak_ptr<Downloads*>(alive_), id] {
    const auto owner = alive.lock();
    if (!owner) {
      return;
    }
    if (const auto found = (*owner)->downloads_.find(id); found != (*owner)->downloads_.end()) {
      webkit_download_cancel(found->second->download.get());  // reported as cancelled, its files removed
    }
  });
  show_progress(download, ShowProgress::kNow);
  if (tick_source_ == 0) {
    // A download that receives nothing still shows its time passing (and, stalled, no time left).
    tick_source_ = g_timeout_add_seconds(
        1,
        +[](gpointer self) -> gboolean {
          auto* downloads = static_cast<Downloads*>(self);
          bool shown = false;
          for (auto& [key, running] : downloads->downloads_) {
            if (running->estimate) {
              downloads->show_progress(*running, ShowProgress::kNow);
              shown = true;
            }
          }
          if (!shown) {
            downloads->tick_source_ = 0;
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

void Downloads::show_progress(Download& download, ShowProgress when) {
  if (!download.estimate) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  WebKitDownload* object = download.download.get();
  const std::uint64_t received = webkit_download_get_received_data_length(object);
  download.estimate->update(received, now);
  // Chunks come many times a second: the row changes a few times a second at most.
  if (when == ShowProgress::kWhenDue && now - download.last_shown < kProgressInterval) {
    return;
  }
  download.last_shown = now;
  WebKitURIResponse* response = webkit_download_get_response(object);
  const guint64 length = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  const std::optional<std::uint64_t> total = length > 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
  const std::optional<double> fraction =
      total ? std::optional<double>(static_cast<double>(received) / static_cast<double>(*total))
            : std::nullopt;
  if (DownloadBar* bar = bar_of(download)) {
    bar->update(download.id, fraction,
                transfer_progress_text(received, total, download.estimate->remaining(total)));
  }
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
  if (download.decision != Download::Decision::kAllowed) {
    forget(download);  // refused, or ended before anybody allowed it: nothing was written, nothing to tell
    return;
  }
  if (download.safe_name.empty()) {
    download.safe_name = name_from_request(download.download.get());
  }
  if (!download.failure && download.partial.empty()) {
    download.failure.emplace(DownloadOutcome::State::kFailed, tr("the download had no destination"));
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
    // A window that has gone cannot download again.
    WebKitWebView* view = webkit_download_get_web_view(download.download.get());
    report_(DownloadOutcome{state, download.safe_name, download.folder, std::move(error), download.url,
                            view != nullptr ? download.label : std::string()});
  }
}

void Downloads::forget(Download& download) {
  WebKitDownload* object = download.download.get();
  if (DownloadBar* bar = bar_of(download)) {
    bar->remove(download.id);
  }
  g_signal_handlers_disconnect_by_data(object, &download);
  // The engine is still inside this download's signal: the last reference goes once the loop is idle.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
      download.download.release(), g_object_unref);
  downloads_.erase(download.id);
}

}  // namespace larkmoor::platform::gtk
