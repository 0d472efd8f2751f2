// The window-shell platform layer: the one narrow interface between the shell and the desktop it runs on.
// Linux serves it with GTK 3 + WebKitGTK 4.1 (src/platform/gtk); tests use a recording fake
// (src/platform/fake). Nothing here knows about commands, permissions or the product: it speaks of
// windows, web views, schemes and the event loop.
//
// Threads: the event loop runs on the main thread, which owns every window and web view. All operations
// of Platform must be called on the main thread, except post_to_main_thread and the responders handed to
// scheme handlers, which may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_budget.hpp"
#include "base/result.hpp"

namespace larkmoor::platform {

// The operating system's name as page scripts see it.
#if defined(__APPLE__)
inline constexpr std::string_view kOperatingSystemName = "macos";
#else
inline constexpr std::string_view kOperatingSystemName = "linux";
#endif
// The file path separator and the separator of path lists.
inline constexpr std::string_view kPathSeparator = "/";
inline constexpr std::string_view kPathDelimiter = ":";

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// What a window looks like right now. Sizes and positions are physical pixels (logical points times the
// scale factor); positions are on the screen, the web view's relative to its window.
// A display attached to the desktop, in physical pixels: its area on the desktop and the part of it free of
// panels and docks.
struct Monitor {
  std::string name;  // the model, as the display reports it; may be empty
  Point position;
  Size size;
  Point work_area_position;
  Size work_area_size;
  double scale_factor = 1.0;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

struct WindowState {
  std::string title;
  Size inner_size;
  Size outer_size;
  Point inner_position;
  Point outer_position;
  double scale_factor = 1.0;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool closable = true;
  bool enabled = true;
  bool always_on_top = false;
  Point webview_position;
  Size webview_size;
  std::string theme = "light";     // "light" or "dark", from the desktop's setting
  std::optional<Monitor> monitor;  // the one the window is on, once it is on one
};

// Something that happened to a window or its web view, reported on the main thread.
struct WindowEvent {
  enum class Kind {
    kResized,         // size: the new inner size
    kMoved,           // position: the new inner position
    kCloseRequested,  // the user asked to close it and its page let it (it will close)
    kDestroyed,
    kFocused,
    kBlurred,
    kScaleChanged,  // scale_factor, size
    kThemeChanged,  // theme: "light" or "dark"
    kDragEntered,   // position: the pointer, relative to the web view
    kDragOver,      // position
    kDragDropped,   // position
    kDragLeft,
    kWindowCreated,
    kWebviewCreated,
    kDocumentCommitted,  // the web view's top frame committed a new document; the old page is gone
  };
  Kind kind;
  std::string label;
  Size size;
  Point position;
  double scale_factor = 1.0;
  std::string theme;
  std::string url{};  // kDocumentCommitted: the committed document's
};

// A system-wide key combination: modifiers plus a key named by its physical position (the W3C "code"
// name, for example "KeyK": the key that types K on a US layout, whatever the active layout).
struct HotKey {
  bool super = false;
  bool control = false;
  bool shift = false;
  bool alt = false;
  std::string code;
  // How a desktop that lists an application's shortcuts to its user names this one: an id that stays the
  // same from launch to launch, and what pressing it does. Empty where the key is all there is to say.
  std::string id{};
  std::string description{};
  friend bool operator==(const HotKey&, const HotKey&) = default;
};

enum class KeyState { kPressed, kReleased };

enum class InjectionFrames { kTopFrameOnly, kAllFrames };

// A page-initialisation script: runs at document start, before the page's own scripts, on every
// navigation of the web view.
struct UserScript {
  std::string source;
  InjectionFrames frames = InjectionFrames::kTopFrameOnly;
  // Only documents whose URL one of these patterns matches get the script ("scheme://host/*", where "*"
  // matches any run of characters); every document when empty.
  std::vector<std::string> allowed_urls;
  friend bool operator==(const UserScript&, const UserScript&) = default;
};

struct WindowSettings {
  std::string label;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  bool resizable = true;
  bool centred = false;
  std::string url;
  std::vector<UserScript> user_scripts;  // in injection order
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string webview_label;  // the window label of the web view that sent it
  std::string method;
  std::string url;  // as the engine gives it; the path stays percent-encoded
  Headers headers;
  std::string body;  // binary-safe
  // The body passed the scheme's limit: reading stopped there and `body` is empty.
  bool body_too_long = false;
  // The bodies of the requests in flight were at their cap together: this one's was not read (or not to the
  // end) and `body` is empty.
  bool over_capacity = false;
};

struct SchemeResponse {
  int status = 200;
  std::string reason = "OK";
  Headers headers;  // include Content-Type here; it is not set separately
  std::string body;
};

// Finishes a scheme request. Callable once, from any thread; the answer is delivered on the main thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;
// Whether a request's body is asked of the engine, decided from its head alone (method, URL, headers; the
// body still empty). The engine cannot hand every body over (one that holds a Blob ends the process when
// asked for), and a body costs memory before anything is known of its sender: only requests that the scheme's
// owner can vouch for by their head are ever read. A scheme without a gate reads no body.
using SchemeBodyGate = std::function<bool(const SchemeRequest& head)>;

struct SchemeRoute {
  std::string scheme;
  SchemeHandler handler;
  SchemeBodyGate reads_body;
};

struct ScriptMessage {
  std::string webview_label;
  std::string text;         // the posted value, as a string
  std::string current_url;  // the URL of the document the top frame last committed: the sender's
  // The posted text passed the handler's limit and was not copied: `text` is empty.
  bool text_too_long = false;
  // The texts of the messages in flight were at their cap together (the one budget of the request bodies):
  // this one was not copied and `text` is empty.
  bool over_capacity = false;
  // What `text` holds of that budget, given back when the message is destroyed.
  std::shared_ptr<ByteReservation> reservation = nullptr;
};
using ScriptMessageHandler = std::function<void(ScriptMessage)>;

// A page asked for another window: a link with target "_blank", window.open, or a primary-button link click
// with Control or Shift held (and neither Alt nor Super). The platform opens a window for it only when the
// application says so (EngineSetup::opens_page_window).
struct NewWindowRequest {
  std::string label;     // the window whose page asked
  std::string url;       // what it asked to open; empty for window.open() of nothing (about:blank)
  std::string page_url;  // the document the top frame last committed: the page whose window asks
  // A modifier click on a link that would otherwise load in the same window (as opposed to a request
  // for a new window).
  bool modifier_click = false;
  // Asked by script (window.open), as opposed to a link or a form that names a new window.
  bool scripted = false;
  // The engine names no frame in such a request; this says whether it can be the top document's own: the
  // user's last press reached the top document itself, as for a clipboard read (see PermissionRequest).
  // Every request for a new window needs a press (the engine blocks the others), so a request without this
  // one may have come from a frame.
  bool from_top_document = false;
};

// A desktop notification. The names are the desktop's: the application's display name, its installed
// icon name and desktop-entry name.
struct DesktopNotification {
  std::string app_name;
  std::string app_icon;
  std::string desktop_entry;
  std::string title;
  std::string body;
  std::optional<std::string> sound_name;  // silent when absent
  // Buttons the notification offers besides the click on it, in order; `on_pressed` runs on the main thread.
  // The desktop may show none of them.
  struct Button {
    std::string label;
    std::function<void()> on_pressed;
  };
  std::vector<Button> buttons{};
};

// An RGBA image, 8 bits per channel, rows top to bottom, no padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel, no padding
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// The largest image the shell makes or decodes: a side of 16384 pixels, 32 Mi pixels in all (128 MiB of
// RGBA), so that a small file cannot make it allocate without end.
inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{32} << 20;

// One plain entry of a tray menu.
struct TrayMenuItem {
  std::string id;  // what the menu-event handler receives
  std::string label;
  bool enabled = true;
};

struct TraySettings {
  std::optional<RgbaImage> icon;  // an ordinary colour image; no image when absent
  std::vector<TrayMenuItem> menu;
  bool menu_on_primary_click = false;
  // Called on the main thread with the activated entry's id.
  std::function<void(const std::string&)> on_menu_event;
};

// The application's menu bar. Every entry is one of the desktop's standard actions, carried out by the
// platform itself; none reaches the application's own handlers.
enum class MenuAction {
  kAbout,       // the standard About box with the application's name and version
  kServices,    // the system's services submenu, where the desktop has one
  kHide,        // hide the application
  kHideOthers,  // hide every other application, where the desktop can
  kQuit,        // end the application (exit status 0)
  kCloseWindow,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kToggleFullScreen,
  kMinimize,
  kZoom,
};

// A key combination in the menu's own terms. `command` is the desktop's primary shortcut modifier; `key`
// names the physical key by its W3C "code" name ("KeyQ").
struct MenuShortcut {
  bool command = false;
  bool shift = false;
  bool option = false;
  bool control = false;
  bool super = false;  // the logo key
  std::string key;
  friend bool operator==(const MenuShortcut&, const MenuShortcut&) = default;
};

struct MenuItem {
  // A separator line when absent.
  std::optional<MenuAction> action;
  // "&" marks the mnemonic letter that follows it; "&&" is a literal ampersand.
  std::string label;
  std::optional<MenuShortcut> shortcut;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

enum class SubmenuRole {
  kNone,
  kWindows,  // the desktop lists the open windows below its entries
  kHelp,
};

struct Submenu {
  std::string title;
  SubmenuRole role = SubmenuRole::kNone;
  std::vector<MenuItem> items;
  friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct ApplicationMenu {
  std::vector<Submenu> submenus;  // in menu-bar order
  std::string about_name;         // what the About box names
  std::string about_version;
  friend bool operator==(const ApplicationMenu&, const ApplicationMenu&) = default;
};

// A menu a page built, as the desktop shows it: in the menu bar, from a tray icon or at the pointer. Entries
// are told apart by `key`, unique in the process, which is what the activation handler receives.
struct PageMenuEntry {
  enum class Kind {
    kItem,
    kCheck,       // an item with a check mark, `checked`
    kSubmenu,     // `text` opens `items`
    kPredefined,  // the standard `action`, done by the platform and never reported; a separator without one
  };
  Kind kind = Kind::kItem;
  std::uint64_t key = 0;
  std::string text;  // "&" marks the mnemonic letter, "&&" is a literal ampersand
  bool enabled = true;
  bool checked = false;
  std::optional<MenuShortcut> accelerator;
  std::optional<MenuAction> action;
  std::vector<PageMenuEntry> items;
  friend bool operator==(const PageMenuEntry&, const PageMenuEntry&) = default;
};

// Called on the main thread with the key of the item or check item the user chose. A check item's mark has
// not changed yet: the handler decides the new state and shows it with the next menu it sets.
using PageMenuHandler = std::function<void(std::uint64_t key)>;

// A tray icon a page made. The desktop tells such icons apart by `id`.
struct PageTray {
  std::string id;
  std::optional<RgbaImage> icon;
  std::vector<PageMenuEntry> menu;  // no menu when empty
  std::string tooltip;
  std::string title;
  bool visible = true;
  // Where the icon's image file goes (an existing folder); the platform's own private folder when empty.
  std::string icon_directory;
  friend bool operator==(const PageTray&, const PageTray&) = default;
};

// What a page may ask the engine to let it use, as a browser asks its user.
enum class PagePermission {
  kNotifications,
  kCamera,
  kMicrophone,
  kScreen,  // capture of the screen or a window
  kClipboardRead,
  kLocation,
  kMidi,
  kStorageAccess,  // a frame's cookies and storage under another site
  kPointerLock,
  kMediaKeys,   // encrypted media
  kDeviceInfo,  // the names of the capture devices
  kOther,       // anything newer the engine asks about
};

// A page's request for one or more permissions, granted all together or not at all. The engine names no
// frame in its requests; they come as the top document's. A clipboard read, which any frame may ask for, is
// passed on only when the platform can tell that the top document asks: while the user's last press of a
// key, a button or the screen reached the top document itself, which had the focus with no frame of it
// focused, and it has not lost the focus since. Other clipboard reads are refused before they are passed
// on.
struct PermissionRequest {
  std::string label;     // the window whose page asks
  std::string page_url;  // the document its top frame last committed: the asker the engine vouches for
  std::vector<PagePermission> permissions;
};
// Called once, on the main thread.
using PermissionAnswer = std::function<void(bool allowed)>;
// What a page learns when it only asks how a permission stands (navigator.permissions.query).
enum class PermissionState { kGranted, kDenied, kPrompt };

// A question to the user about the page of one window, answered with one of two buttons.
struct UserPrompt {
  std::string title;
  std::string message;
  std::string detail;  // a smaller second paragraph; none when empty
  std::string allow_label;
  std::string deny_label;
};
enum class PromptAnswer { kAllow, kDeny, kDismissed };
// Names one question put with ask_user, for taking it back.
using PromptId = std::uint64_t;

// --- Downloads ---
// How a download a page started ended. The platform saves downloads in the user's download folder under a
// safe name that replaces nothing already there, and never opens them.
struct DownloadOutcome {
  enum class State { kFinished, kFailed, kCancelled };
  State state = State::kFailed;
  // The file's name in `folder`: where it was saved when finished, else the safe name it would have had.
  std::string file_name;
  std::string folder;   // absolute path of the download folder; empty when it failed before one was chosen
  std::string error;    // why it failed, in the engine's or the system's words; empty when finished
  std::string url{};    // what was downloaded
  std::string label{};  // the window whose web view downloaded it; empty when it has gone
};

// A download a page asks for, in what the engine itself vouches for: nothing here is the page's word.
struct DownloadRequest {
  std::string label;             // the window whose web view it came from
  std::string url;               // what is to be downloaded
  std::string top_document_url;  // the document the window's top frame last committed; empty before the first
  // The URL of the document that asked for it: the referrer the engine sent, or the creator of a blob: URL.
  // Empty when the engine names none (a data: URL, a page whose referrer policy withholds it).
  std::string initiator_url;
  // Asked for by the user's click or key press in the document that asked (not by its script alone).
  bool user_gesture = false;
};
// Called at most once, on the main thread: true saves the download, false drops it without a trace.
using DownloadAnswer = std::function<void(bool allowed)>;

// The user changed, from the window, how a page's permission stands for the session (the menu of the
// indicator a window shows while its page uses the camera, the microphone or the screen).
struct PermissionChange {
  std::string label;     // the window
  std::string page_url;  // the document its top frame last committed
  PagePermission permission = PagePermission::kOther;
  bool allowed = false;
};

// Everything a web engine must know before the first web view exists.
struct EngineSetup {
  std::string application_id;    // reverse-domain; launches with the same id share one running instance
  std::string application_name;  // the display name
  // Custom URL schemes, registered as secure and CORS-enabled so https pages may reach them.
  std::vector<SchemeRoute> schemes;
  // The most bytes of a request body read on any of them (SchemeRequest::body_too_long beyond).
  std::size_t max_request_body = std::size_t{64} << 20;
  // The most bytes of bodies held for all requests in flight together, on every scheme: a request that would
  // go past it is answered 503 at once and not read further. Held from the first byte read until the request
  // is answered. Messages to the message handler take their text from the same budget, until they are
  // dispatched.
  std::size_t max_request_bodies_in_flight = std::size_t{128} << 20;
  // One named message handler (window.webkit.messageHandlers.<name>) in every web view.
  std::optional<std::pair<std::string, ScriptMessageHandler>> message_handler;
  // The longest message text taken, in UTF-16 code units (ScriptMessage::text_too_long beyond).
  std::size_t max_message_length = std::size_t{64} << 20;
  // A PEM certificate trusted for one host name, for loopback stand-ins; never set in release builds.
  std::optional<std::pair<std::string, std::string>> trusted_certificate;  // (pem, host)
  std::optional<RgbaImage> default_icon;
  // Keeps website data like a browser profile: cookies (a persistent store), local storage and caches live in
  // a folder of this name under the user's data and cache directories, private to the user. Without it the
  // engine's defaults apply (cookies last only as long as the process).
  std::optional<std::string> website_data_folder;
  // The pages a window's own local pages may stand for when they cannot be shown (unreachable, not secure,
  // crashed), and that the platform loads again by itself (on the network's return, after a crash) or on the
  // local page's "Try again": the application's own. Any other page that fails gets the engine's own error
  // page; one that crashes takes the window back to the last of these it showed. Called on the main thread
  // with the page's URL. Without it no page is recovered.
  std::function<bool(std::string_view url)> recoverable_page;
  // Lets toggle_developer_tools open the web inspector; without it the inspector stays out of reach.
  bool developer_tools = false;
  // Told about every WindowEvent of every window, on the main thread.
  std::function<void(WindowEvent)> on_window_event;
  // Whether a window may go to the page that a drop onto it names: a link or a file that the page did not
  // take, which the engine would otherwise load in the page's place. Main thread. Without it no drop
  // navigates; the page gets the drop's events either way.
  std::function<bool(std::string_view url)> admits_dropped_link;
  // The menu bar of every window, fixed for the life of the process; no menu bar when absent.
  std::optional<ApplicationMenu> application_menu;
  // Decides a page's request for another window, on the main thread. True: the application took it and a
  // modifier click must not load in the window either. False: the engine's own course (a new-window
  // request then opens nothing, a modifier click loads in the same window).
  std::function<bool(const NewWindowRequest&)> on_new_window_request;
  // Whether a request for a new window (never a modifier click) opens one of the platform's own, on the main
  // thread, asked before on_new_window_request (which hears only the requests this refuses). Such a window
  // is a page window: a window like a browser's popup, that shares the asking web view's session (cookies,
  // storage, web process) and keeps the page's window.opener, postMessage and window.close(); it gets none of
  // the application's window settings: no user scripts, no message handler. It has a label of its own and
  // follows the permission, download and recovery rules of every window; it closes when its page closes it
  // and when the window that opened the first of its line closes. Without it no page window ever opens.
  std::function<bool(const NewWindowRequest&)> opens_page_window;
  // Decides what a page asks the engine for (PermissionRequest), on the main thread, answering once, at
  // once or later. Without it every request is denied.
  std::function<void(const PermissionRequest&, PermissionAnswer)> on_permission_request;
  // How a permission stands for pages of an origin ("https://host[:port]"), on the main thread. Without it
  // the engine answers by itself.
  std::function<PermissionState(std::string_view origin, PagePermission)> on_permission_query;
  // Told, on the main thread, when the user allows or blocks a permission again from the window. How a
  // permission stands (on_permission_query) names what the window offers: "Block" for a granted one, "Allow"
  // for another. Blocking a device also ends its capture at once. Without it the window offers no change.
  std::function<void(const PermissionChange&)> on_permission_change;
  // Origins ("https://host" or "https://host:port") whose pages may show notifications from the start,
  // without asking; their requests never reach on_permission_request.
  std::vector<std::string> notification_origins;
  // The engine's stand-in camera and microphone take the place of the real devices (tests only).
  bool mock_capture_devices = false;
  // Decides whether a download a page asks for is saved, on the main thread, answering once, at once or
  // later; until then nothing of it is written. Without it every download is refused.
  std::function<void(const DownloadRequest&, DownloadAnswer)> on_download_request;
  // Told, on the main thread, how each download that was allowed ended; a refused one is never reported.
  // Downloads are saved all the same when absent.
  std::function<void(DownloadOutcome)> on_download_finished;
};

// The user's standard folders (XDG base and user directories), the temporary folder and the folder of the
// running program.
enum class StandardDirectory {
  kHome,
  kDesktop,
  kDocuments,
  kDownloads,
  kMusic,
  kPictures,
  kPublicShare,
  kTemplates,
  kVideos,
  kConfig,
  kData,
  kCache,
  kState,
  kRuntime,
  kTemporary,
  kExecutable,
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Sets up the engine, runs the event loop and calls `on_ready` once on the main thread when the loop is
  // ready. `on_command_line` gets the raw arguments of this launch (after on_ready) and of every later
  // launch, which hand them over and exit. Returns the exit status when the loop ends: the status given to
  // request_exit, or 0 when the last window has closed.
  virtual int run(EngineSetup setup, std::function<void()> on_ready,
                  std::function<void(std::vector<std::string>)> on_command_line) = 0;

  // Queues `task` to run on the main thread. Safe from any thread, before or during run().
  virtual void post_to_main_thread(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed (or later, never sooner). Main thread.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // Asks the event loop to end with `status`. Returns false when the loop is not running to take it.
  virtual bool request_exit(int status) = 0;
  // The user's quit: asks first, as a browser does, whether to cancel the downloads still running, then each
  // window's page (its `beforeunload`, which may have its user stay), and ends the loop with `status` as
  // request_exit does once all have let it; a refusal anywhere leaves everything as it was. Closing a window
  // from its title bar or its menu asks its page in the same way (and about the downloads when it is the
  // last). Returns false when the loop is not running to take it.
  virtual bool request_quit(int status) = 0;

  virtual Result<> create_window(const WindowSettings& settings) = 0;
  [[nodiscard]] virtual bool has_window(std::string_view label) const = 0;
  virtual Result<> show(std::string_view label) = 0;
  virtual Result<> unminimise(std::string_view label) = 0;
  // Raises and focuses the window when it is visible and not minimised; otherwise does nothing.
  virtual Result<> focus(std::string_view label) = 0;
  virtual Result<> navigate(std::string_view label, std::string_view url) = 0;
  // Evaluates `script` in the window's current page, fire and forget.
  virtual Result<> evaluate_script(std::string_view label, std::string_view script) = 0;

  virtual Result<> hide(std::string_view label) = 0;
  virtual Result<> toggle_maximize(std::string_view label) = 0;
  [[nodiscard]] virtual Result<WindowState> window_state(std::string_view label) const = 0;
  // Labels of the open windows, in creation order.
  [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;

  // Grabs `key` for the whole desktop; `handler` gets each press and release on the main thread. Fails
  // when the system refuses (another application holds the combination, or no hot-key service exists).
  virtual Result<> register_hot_key(const HotKey& key, std::function<void(KeyState)> handler) = 0;

  // Puts an icon with a menu in the desktop's status area for the rest of the process's life.
  virtual Result<> create_tray(TraySettings settings) = 0;

  // Hands `notification` to the desktop's notification service and returns at once; the delivery gives up
  // after a bounded time when no service answers, and its outcome is not reported. `on_activated` runs on
  // the main thread when the user activates the notification (clicks it).
  virtual void show_notification(DesktopNotification notification, std::function<void()> on_activated) = 0;

  // Opens `uri` with the default application for its scheme, or with `application` (a desktop-file ID,
  // with or without ".desktop", or a program on the search path), without waiting for that application.
  // `started` runs on the main thread once the launch has begun, or with the system's error text.
  virtual void open_uri(std::string uri, std::optional<std::string> application,
                        std::function<void(Result<>)> started) = 0;

  // Shows the file at `path` (absolute) selected in its folder in the desktop's file manager, without waiting
  // for it. `started` runs on the main thread once the file manager has taken the request, or with the
  // system's error text when none answers (a desktop without one: open the folder instead).
  virtual void show_in_file_manager(std::string path, std::function<void(Result<>)> started) = 0;

  // Downloads `url` again in the window's web view, on the user's behalf (a "Try again" the user chose): it
  // is decided by on_download_request as a download the user started, then saved and reported like any
  // other. Fails when the window has gone.
  virtual Result<> download_again(std::string_view label, std::string_view url) = 0;

  // Runs `command` (an absolute program path and its arguments) with administrator rights once the user has
  // allowed it in the system's prompt, without blocking the main thread. `finished` runs on the main thread:
  // true when the command ran and succeeded, false when the user cancelled or it failed.
  virtual void run_as_administrator(std::vector<std::string> command, std::function<void(bool)> finished) = 0;

  // Where a standard folder is: an absolute path, or nothing when the system names none (a user folder the
  // user's configuration leaves unset). Safe from any thread.
  [[nodiscard]] virtual std::optional<std::string> standard_directory(StandardDirectory which) const = 0;

  // The desktop's monitors, the primary one marked when the desktop names one. Main thread.
  [[nodiscard]] virtual std::vector<Monitor> monitors() const = 0;
  // Where the mouse pointer is on the desktop, in physical pixels. Main thread.
  [[nodiscard]] virtual Result<Point> cursor_position() const = 0;
  // Opens the web inspector of the window's web view, or closes it when it is open. Fails when the setup
  // did not enable developer tools.
  virtual Result<> toggle_developer_tools(std::string_view label) = 0;

  // Shows `menu` as the menu bar of every window in place of the one it has. Main thread.
  virtual Result<> set_menu_bar(std::vector<PageMenuEntry> menu, PageMenuHandler on_activated) = 0;
  // Opens `menu` at the mouse pointer over the window's web view. Main thread.
  virtual Result<> popup_menu(std::string_view label, std::vector<PageMenuEntry> menu,
                              PageMenuHandler on_activated) = 0;
  // Puts the tray icon `tray.id` on the desktop as `tray` describes it, or updates the one already there.
  // Main thread.
  virtual Result<> set_page_tray(PageTray tray, PageMenuHandler on_activated) = 0;
  // Takes the tray icon `id` off the desktop; nothing when there is none. Main thread.
  virtual void remove_page_tray(std::string_view id) = 0;

  // Asks the user `prompt` in a dialog of the window, without blocking; `answered` runs once on the main
  // thread with the button chosen, or kDismissed when the dialog went without an answer (closed, withdrawn,
  // or its window gone). Main thread.
  virtual PromptId ask_user(std::string_view label, UserPrompt prompt,
                            std::function<void(PromptAnswer)> answered) = 0;
  // Takes the question back: its dialog goes and its `answered` runs with kDismissed before this returns.
  // Nothing when it has been answered already. Main thread.
  virtual void withdraw_prompt(PromptId prompt) = 0;

  // Decodes a PNG or JPEG file's bytes into RGBA pixels, refusing other formats and images past
  // kMaxImageSide or kMaxImagePixels before their pixels are made. Safe from any thread.
  [[nodiscard]] virtual Result<RgbaImage> decode_image(std::span<const std::uint8_t> encoded) const = 0;
};

// Evaluates `script` in the window's page on the main thread, from any thread, fire and forget: a window that
// has gone by then is passed over.
inline void evaluate_script_later(Platform& platform, std::string label, std::string script) {
  platform.post_to_main_thread([&platform, label = std::move(label), script = std::move(script)] {
    (void)platform.evaluate_script(label, script);
  });
}

}  // namespace larkmoor::platform
